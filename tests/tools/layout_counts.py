# Run by the layout tool in batch mode (-rd gds=FILE): prints "layer L DATATYPE COUNT AREA" per
# layer of the file's cells, AREA in square database units.
import pya

layout = pya.Layout()
layout.read(gds)
for index in layout.layer_indexes():
    info = layout.get_info(index)
    count, area = 0, 0
    for cell in layout.each_cell():
        for shape in cell.shapes(index).each():
            if shape.is_polygon() or shape.is_simple_polygon() or shape.is_box():
                count += 1
                area += shape.polygon.area()
    print("layer", info.layer, info.datatype, count, area)
print("cells", layout.cells(), "dbu", layout.dbu)
