// The records of a design file: the blocks and assignments of its lines read into a circuit.
// The file front end (design/reader.h) opens the file, clears the circuit and finishes the
// load around it.
#pragma once

#include "circuit/circuit.h"
#include "design/line_reader.h"

namespace dibx {

class EvaluationPlan;

// Reads every line of `source` into `circuit` (emptied by the caller), noting the component
// parameters in `plan` when it is given. Errors are parse errors (report_parse_error): they
// never return.
void read_records(Circuit& circuit, LineSource& source, EvaluationPlan* plan);

}  // namespace dibx
