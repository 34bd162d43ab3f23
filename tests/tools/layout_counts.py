# Run by the layout tool in batch mode (-rd gds=FILE): prints "layer L DATATYPE COUNT AREA PIECES"
# per layer of the file's cells, AREA in square database units, PIECES the number of polygons
# the layer's shapes merge into (shapes that overlap or share an edge become one).
import pya

layout = pya.Layout()
layout.read(gds)
for index in layout.layer_indexes():
    info = layout.get_info(index)
    count, area = 0, 0
    region = pya.Region()
    for cell in layout.each_cell():
        region.insert(cell.shapes(index))
        for shape in cell.shapes(index).each():
            if shape.is_polygon() or shape.is_simple_polygon() or shape.is_box():
                count += 1
                area += shape.polygon.area()
    print("layer", info.layer, info.datatype, count, area, region.merged().count())
print("cells", layout.cells(), "dbu", layout.dbu)
