#pragma once
// The index readers over a value already parsed (a record of intent holds an index and a
// trash index inside its own JSON): the same checks as parse_index and parse_trash.

#include <nlohmann/json.hpp>

#include "store/records.h"

namespace store::detail {

Result<Index> index_from(const nlohmann::json& value);
Result<TrashIndex> trash_from(const nlohmann::json& value);

}  // namespace store::detail
