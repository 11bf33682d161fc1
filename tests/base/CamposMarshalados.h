// What the transfer-type tests compare: the field names of a marshalled object, in the
// order the wire has them.
#pragma once

#include <string>
#include <vector>

#include <boost/json.hpp>

inline std::vector<std::string> FieldNames(const boost::json::value& marshalled) {
    std::vector<std::string> names;
    for (const auto& kv : marshalled.at("fields").as_object()) names.emplace_back(kv.key());
    return names;
}
