#pragma once
// Writer of FORM3DO object lists (world/form3do_layout.h), for the demo data
// and for fixtures.
#include <cstdint>
#include <string>
#include <vector>

namespace writers {

struct Form3doRecord {
  std::int32_t groupBits = 0;
  std::string templateName;  // the Misc template's object name
  std::string typeName;      // its type, written for the editor's sake
  std::int32_t nr = -1;
  float radius = -1.0f;
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // by rows
  float position[3] = {};
};

struct Form3doSpec {
  std::string magic = "FORM3DO";
  std::int32_t version = 1000;
  std::vector<Form3doRecord> records;
};

std::vector<std::uint8_t> form3do_bytes(const Form3doSpec& spec);

}  // namespace writers
