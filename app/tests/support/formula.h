#pragma once
// A paragraph that holds one formula and nothing else, as a stored document has it.
#include <string>

#include "model/model.h"

namespace test_docs {

inline model::Block formula(const std::string& latex) {
  model::Marks m;
  model::Inline obj;
  obj.kind = model::InlineKind::Math{latex};
  obj.xml = "<latex>" + latex + "</latex>";
  m.set_object(obj);
  model::RichText rt;
  rt.push(model::OBJECT_CHAR, m);
  return model::Block(model::BlockKind::Paragraph{}, std::move(rt));
}

}  // namespace test_docs
