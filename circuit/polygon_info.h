// The derived outline data a polygon component caches (PolygonPart::outline_info).
//
// The geometry layer builds it from the polygon's points; the lifetime functions release it
// without knowing its form, through the virtual destructor. It is never copied: a copied
// component starts with no cache and the outline is built again on first use.
#pragma once

namespace dibx {

struct PolygonInfo {
  PolygonInfo() = default;
  PolygonInfo(const PolygonInfo&) = delete;
  PolygonInfo& operator=(const PolygonInfo&) = delete;
  virtual ~PolygonInfo() = default;
};

}  // namespace dibx
