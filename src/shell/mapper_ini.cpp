/*
 * Looks up keys in one section of an ini file. Load keeps the whole file as text and Get scans
 * that text from the top on each call, so a Get without an earlier successful Load finds nothing.
 */
#include "shell/mapper_ini.h"

#include <fstream>
#include <sstream>

namespace {

// Folds only a to z, and both strings must end together: "Gas" matches "GAS" but not "GASP".
bool EqualNoCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

}  // namespace

bool MapperIni::Load(const char* path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  text_ = s.str();
  return true;
}

bool MapperIni::Get(const char* key, std::string& value) const {
  std::istringstream in(text_);
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    std::size_t b = line.find_first_not_of(" \t\r");
    if (b == std::string::npos || line.compare(b, 2, "//") == 0 || line[b] == ';') continue;
    if (line[b] == '[') {
      std::size_t e = line.find(']', b);
      inSection = e != std::string::npos && EqualNoCase(line.substr(b + 1, e - b - 1), "ActionMapping");
      continue;
    }
    if (!inSection) continue;
    std::size_t e = line.find_first_of("=\t ", b);
    if (e == std::string::npos || !EqualNoCase(line.substr(b, e - b), key)) continue;
    // Skips any mix of separators, so "Gas = 5 ; x" gives "5". A key followed only by separators
    // counts as found, with an empty value.
    std::size_t v = line.find_first_not_of("=\t ", e);
    if (v == std::string::npos) return value.clear(), true;
    std::size_t ve = line.find_first_of(" \t\r\n;", v);
    value = line.substr(v, ve == std::string::npos ? std::string::npos : ve - v);
    return true;
  }
  return false;
}
