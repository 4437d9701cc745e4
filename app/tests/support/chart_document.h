// A small chart document in the plain-JSON form of version 1, which the app opens from a
// .tesk file handed over like any other: `rows` rows of two knit stitches in one yarn.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tesk::testing {

inline std::string chart_document(int rows) {
    nlohmann::json cells = nlohmann::json::array();
    for (int i = 0; i < rows * 2; ++i)
        cells.push_back({{"s", "knit"}, {"y", "id_1"}});
    return nlohmann::json{{"version", 1},
                          {"meta", {{"title", "Sample"}, {"createdAt", "2024-01-02T10:00:00.000Z"}}},
                          {"gauge", {{"stitchesPerUnit", 5}, {"rowsPerUnit", 7}, {"unit", "inch"}}},
                          {"yarns", {{{"id", "id_1"}, {"name", "Cream"}, {"color", "#f5f0e1"}}}},
                          {"knittingMode", "flat-rs-start"},
                          {"dimensions", {{"numStitches", 2}, {"numRows", rows}}},
                          {"cells", cells}}
        .dump();
}

}  // namespace tesk::testing
