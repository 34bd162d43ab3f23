namespace dibx { struct Circuit; int circuit_resolve_layout(Circuit* circuit); }
