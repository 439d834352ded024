#pragma once
// The [ActionMapping] section of an ini file as cMapper::ReadIni reads it.
#include <string>

class MapperIni {
 public:
  bool Load(const char* path);
  // True when [ActionMapping] holds the key; value is its text.
  bool Get(const char* key, std::string& value) const;

 private:
  std::string text_;
};
