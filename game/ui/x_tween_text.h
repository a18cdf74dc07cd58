#pragma once
// Steps the object's text through `values` as the factor crosses each 1/n mark, one step a frame.
#include <string>
#include <vector>

#include "game/ui/x_tweener.h"

namespace lockshot {

class XTweenText : public XTweener {
 public:
  std::vector<std::string> values;
  std::string type;
  int stringIndex = 0;
  std::string value;
  float markValue = 0;

  static void Reflect(ls::TypeBuilder<XTweenText>& t);
  void SetValue() override;
  void ChangeValue(float factor) override;
  void ObjectType() override;
  void SetStartValue() override;
  void SetEndValue() override;
};

}  // namespace lockshot
