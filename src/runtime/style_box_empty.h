#pragma once
// A style that draws nothing; only its content margins count.
#include "runtime/style_box.h"

namespace zbk::rt {

class StyleBoxEmpty final : public StyleBox {
 public:
  void draw(Canvas&, const QRectF&) const override {}
  std::shared_ptr<StyleBox> clone() const override { return std::make_shared<StyleBoxEmpty>(*this); }
  const char* kind() const override { return "StyleBoxEmpty"; }
};

}  // namespace zbk::rt
