/*
 * Fills the text table from three ini files and answers lookups by number. Load reads Text.ini
 * first, then the texts and definitions of Text_Mission.ini, then the names in Speech.ini.
 * Numbered lines take one path: ForEachLine hands each to SplitLine, Unplaceable drops those
 * without a usable number, and the rest are copied into the table. Load does not clear old texts,
 * so entries left from an earlier load are reported as duplicates unless Reset or Free has run.
 * GetText then reads the global table and makes up a placeholder for a number without a text.
 */
#include "missions/text_tables.h"

#include <cstring>

#include "core/crt.h"
#include "core/parse_text.h"
#include "core/report.h"

cTextTable gTextTable;

namespace {

// strtok treats a run of these as one separator, so "12, 15" gives two numbers and no empty one
// between them.
constexpr const char* kListSeparators = ", \t";

// Takes exactly length characters and adds the terminator itself, so text may be the middle of a
// longer line.
std::unique_ptr<char[]> CopyOf(const char* text, std::size_t length) {
  auto copy = std::make_unique<char[]>(length + 1);
  std::memcpy(copy.get(), text, length);
  copy[length] = '\0';
  return copy;
}

void CopyName(char (&field)[32], const char* text) { crt::snprintf(field, sizeof field, "%s", text); }

// One "number=text" line of a table. The number must be one the table holds;
// the text runs from after the first '=' up to the first of stops or the end.
struct NumberedLine {
  // number is filled for every kind but kNoNumber, so that a warning can show it; text and length
  // are for use only with kText.
  enum Kind { kNoNumber, kOutOfRange, kNoText, kText } kind = kNoNumber;
  std::int32_t number = 0;
  const char* text = nullptr;
  std::size_t length = 0;
};

// "12=Hello" gives number 12 and text "Hello". With stops "=,", "7=horn,2" gives only "horn".
NumberedLine SplitLine(const char* line, const char* stops) {
  NumberedLine out;
  char* end = nullptr;
  const long long number = crt::strtol(line, &end, 10);
  // No digits were consumed, so the line does not start with a number.
  if (end == line) return out;
  out.number = static_cast<std::int32_t>(number);
  if (number < 0 || number >= kMaxTexts) {
    out.kind = NumberedLine::kOutOfRange;
    return out;
  }
  // The search starts behind the number, so other characters between it and the '=' are passed
  // over.
  const char* equals = std::strchr(end, '=');
  if (!equals) {
    out.kind = NumberedLine::kNoText;
    return out;
  }
  out.text = equals + 1;
  out.length = std::strcspn(out.text, stops);
  // An '=' with nothing behind it counts the same as no '=' at all.
  out.kind = out.length == 0 ? NumberedLine::kNoText : NumberedLine::kText;
  return out;
}

// Calls use(line) for every line of the section, in order. The first line is
// found by the ini reader; the rest follow from where it stopped, as the ini
// reader would step over them, so a long table is read in one pass.
template <class Use>
void ForEachLine(cParseText& ini, const char* section, Use use) {
  // One buffer serves all lines, so use must copy what it wants to keep. It must not read from ini
  // either, because the loop goes on from the reader's position.
  char line[kParseLineSize];
  if (ini.ReadLineScriptWinStyle(section, 0, line, 0) != 1) return;
  use(static_cast<const char*>(line));
  for (;;) {
    ini.SkipChars();
    // A bracket opens the next section, which ends this one.
    if (ini.Match("[", 1)) return;
    const char* next = ini.ReadLine();
    if (!next) return;
    crt::snprintf(line, sizeof line, "%s", next);
    use(static_cast<const char*>(line));
  }
}

// A line the table cannot place: shown, then skipped.
bool Unplaceable(const NumberedLine& l, const char* file, const char* line) {
  // kNoText is not handled here, since the callers treat an empty text differently: two warn and
  // leave the number unset, the mission texts store a substitute.
  if (l.kind == NumberedLine::kNoNumber) {
    ErrorBox("%s: Warning: line without a number (%s)", file, line);
    return true;
  }
  if (l.kind == NumberedLine::kOutOfRange) {
    ErrorBox("%s: Warning: Nr %ld is not between 0 and %ld", file, l.number, std::int32_t(kMaxTexts - 1));
    return true;
  }
  return false;
}

// Reads a key's list of numbers; 0 when the key is missing.
template <class Add>
int ReadNumberList(cParseText& ini, const char* section, int index, const char* key, Add add) {
  char value[kParseLineSize];
  // The list holds blanks: only '=' ends the key here.
  ini.SetKeyDelimiters("=");
  const int found = ini.ReadScriptWinStyle(section, index, key, 0, "", value);
  // Put back before the early return, so that the keys read next get these delimiters even when
  // this key is missing.
  ini.SetKeyDelimiters("=\t ");
  if (found != 1) return 0;
  // strtok cuts value up in place and remembers its position between calls, so add must not use
  // strtok itself.
  for (char* token = std::strtok(value, kListSeparators); token;
       token = std::strtok(nullptr, kListSeparators))
    add(crt::atoi(token));
  return 1;
}

// Takes the sections in order until one has no id. The heads are required and a missing one fails
// the whole load, while a missing number list only leaves that list empty. The count goes up after
// a definition is complete, so one that fails halfway is not counted.
int ReadWinLooseDefinitions(cTextTable& table, cParseText& ini) {
  table.winLooseCount = 0;
  char id[32];
  for (int k = 0; ini.ReadScriptWinStyle("WinLooseDefinition", k, "id", 0, "", id) == 1; ++k) {
    // Checked only after another id was found, so a file with exactly the maximum number still
    // loads.
    if (table.winLooseCount >= kMaxWinLooseDefinitions) {
      ErrorBox("Text_Mission.ini: WinLooseDefinition to many definitions");
      return 0;
    }
    WinLooseDefinition& d = table.winLooseDefinitions[table.winLooseCount];
    CopyName(d.name, id);
    struct Head {
      const char* key;
      char* field;
    } heads[] = {{"DescriptionHead", d.descriptionHead}, {"WonHead", d.wonHead}, {"LostHead", d.lostHead}};
    for (const Head& h : heads) {
      if (ini.ReadScriptWinStyle("WinLooseDefinition", k, h.key, 0, "", h.field, sizeof d.name) != 1) {
        ErrorBox("Text_Mission.ini: %s is missing (%s)", h.key, d.name);
        return 0;
      }
    }
    struct List {
      const char* key;
      cGrowArray<std::int32_t>* list;
    } lists[] = {{"WonRace", &d.wonRace},
                 {"LostRace", &d.lostRace},
                 {"LostRaceDamage", &d.lostRaceDamage},
                 {"LostRaceCops", &d.lostRaceCops},
                 {"LostRaceMissedDoor", &d.lostRaceMissedDoor},
                 {"WonMission", &d.wonMission},
                 {"LostMission", &d.lostMission},
                 {"LostMissionDamage", &d.lostMissionDamage},
                 {"LostMissionCops", &d.lostMissionCops}};
    for (const List& l : lists) {
      // Push appends, so numbers from an earlier load have to go first.
      l.list->Free();
      ReadNumberList(ini, "WinLooseDefinition", k, l.key, [&](std::int32_t n) { l.list->Push(n); });
    }
    ++table.winLooseCount;
  }
  if (table.winLooseCount == 0) {
    ErrorBox("Text_Mission.ini: WinLooseDefinition id not found");
    return 0;
  }
  return 1;
}

// Like the win and loose definitions, at least one is required, but a missing key inside a
// definition raises no message.
int ReadExtraDefinitions(cTextTable& table, cParseText& ini) {
  table.extraCount = 0;
  char id[32];
  for (int k = 0; ini.ReadScriptWinStyle("ExtraDefinition", k, "id", 0, "", id) == 1; ++k) {
    if (table.extraCount >= kMaxExtraDefinitions) {
      ErrorBox("Text_Mission.ini: ExtraDefinition to many definitions");
      return 0;
    }
    ExtraDefinition& d = table.extraDefinitions[table.extraCount];
    CopyName(d.name, id);
    ini.ReadScriptWinStyle("ExtraDefinition", k, "head", 0, "0", d.head);
    struct Number {
      const char* key;
      std::int32_t* field;
    } numbers[] = {{"turbo", &d.turboText},
                   {"repair", &d.repairText},
                   {"shield", &d.shieldText},
                   {"anticop", &d.anticopText}};
    for (const Number& n : numbers) {
      char value[32];
      ini.ReadScriptWinStyle("ExtraDefinition", k, n.key, 0, "0", value);
      *n.field = crt::atoi(value);
    }
    ++table.extraCount;
  }
  if (table.extraCount == 0) {
    ErrorBox("Text_Mission.ini: ExtraDefinition id not found");
    return 0;
  }
  return 1;
}

// Returns nothing because enemy definitions are optional for the load: a missing list is reported
// and the definition is stored all the same.
void ReadEnemyDefinitions(cTextTable& table, cParseText& ini, const char* language) {
  table.enemyDefinitions.count = 0;
  // Only German, in any case of letters, uses the plain section; all other languages share the
  // "_e" one.
  const char* section = crt::stricmp(language, "German") == 0 ? "EnemyDefinition" : "EnemyDefinition_e";
  char enemy[32];
  for (int k = 0; ini.ReadScriptWinStyle(section, k, "Enemy", 0, "", enemy) == 1; ++k) {
    // The zeroed counts matter, as the numbers are appended at count below.
    EnemyDefinition d = {};
    CopyName(d.name, enemy);
    struct List {
      const char* key;
      // Used as a format string with the section and the enemy name, so each text needs two %s in
      // that order.
      const char* missing;
      EnemyNumberList* list;
    } lists[] = {{"HasOvertaken", "%s: HasOvertaken for Enemy %s not found", &d.hasOvertaken},
                 {"IsOverTaken", "%s: isOverTaken for Enemy %s not found", &d.isOvertaken},
                 {"Bump", "%s: bump for Enemy %s not found", &d.bump}};
    for (const List& l : lists) {
      // Remembered instead of reported at once: a list of twelve numbers keeps ten and gives one
      // message, not two.
      bool full = false;
      const int found = ReadNumberList(ini, section, k, l.key, [&](std::int32_t n) {
        if (l.list->count < kEnemyListSize)
          l.list->numbers[l.list->count++] = n;
        else
          full = true;
      });
      if (!found) ErrorBox(l.missing, section, d.name);
      // The record holds ten; the rest would run into the next list.
      if (full)
        ErrorBox("%s: %s for Enemy %s holds more than %ld numbers", section, l.key, d.name,
                 std::int32_t(kEnemyListSize));
    }
    table.enemyDefinitions.Push(d);
  }
}

}  // namespace

// Sets the capacities as well as emptying the entries; GetText answers only for numbers below
// textCapacity.
void cTextTable::Reset() {
  textCapacity = kMaxTexts;
  speechCapacity = kMaxTexts;
  for (auto& t : texts) t.reset();
  for (auto& s : speechNames) s.reset();
}

// Only the win and loose or the extra definitions can make this return 0, and Speech.ini is then
// not read. Text.ini and Speech.ini are skipped when they cannot be read.
int cTextTable::Load(const char* language) {
  {
    cParseText ini;
    if (ini.ReadFile("Text.ini", -1, 1)) {
      ForEachLine(ini, language, [&](const char* line) {
        const NumberedLine l = SplitLine(line, "=");
        if (Unplaceable(l, "Text.ini", line)) return;
        // The first text for a number stays; a later one is only reported.
        if (texts[l.number]) {
          ErrorBox("Warning: Text Nr %ld exists more than once ", l.number);
        } else if (l.kind == NumberedLine::kNoText) {
          ErrorBox("Warning: Text Nr %ld has no Text ", l.number);
        } else {
          texts[l.number] = CopyOf(l.text, l.length);
        }
      });
    }
  }

  cParseText ini;
  ini.ReadFile("Text_Mission.ini", -1, 1);
  ForEachLine(ini, language, [&](const char* line) {
    NumberedLine l = SplitLine(line, "=");
    if (Unplaceable(l, "Text_Mission.ini", line)) return;
    // An empty mission text becomes a visible word, whereas in Text.ini the number stays unset and
    // GetText shows its placeholder.
    if (l.kind == NumberedLine::kNoText) {
      l.text = "EMPTYSTRING";
      l.length = std::strlen(l.text);
    }
    if (texts[l.number]) ErrorBox("Text_Mission.ini: Warning TexNr %ld is already defined", l.number);
    // Stored even after the warning, so a mission text replaces one from Text.ini with the same
    // number.
    texts[l.number] = CopyOf(l.text, l.length);
  });
  if (!ReadWinLooseDefinitions(*this, ini)) return 0;
  if (!ReadExtraDefinitions(*this, ini)) return 0;
  ReadEnemyDefinitions(*this, ini, language);

  cParseText speech;
  if (speech.ReadFile("Speech.ini", -1, 1)) {
    ForEachLine(speech, "Speech", [&](const char* line) {
      // The comma is a stop here too, so anything behind the name on the line is left out.
      const NumberedLine l = SplitLine(line, "=,");
      if (Unplaceable(l, "Speech.ini", line)) return;
      if (speechNames[l.number]) {
        ErrorBox("Warning: Speech Nr %ld exists more than once ", l.number);
      } else if (l.kind == NumberedLine::kNoText) {
        ErrorBox("Warning: Speech Nr %ld has no Text ", l.number);
      } else {
        speechNames[l.number] = CopyOf(l.text, l.length);
      }
    });
  }
  return 1;
}

// Keeps the capacities as they are; the second bound holds the loops within kMaxTexts whatever the
// capacities say.
void cTextTable::Free() {
  for (std::int32_t i = 0; i < textCapacity && i < kMaxTexts; ++i) texts[i].reset();
  for (std::int32_t i = 0; i < speechCapacity && i < kMaxTexts; ++i) speechNames[i].reset();
}

// The caller gets the table's own string, which lasts until that entry is replaced or freed. The
// placeholder is one static buffer: a second missing number overwrites the first, so copy the
// result before asking again.
const char* GetText(std::int32_t number) {
  if (number >= 0 && number < kMaxTexts && number < gTextTable.textCapacity && gTextTable.texts[number])
    return gTextTable.texts[number].get();
  // "TX<" with any 32-bit number and ">".
  static char placeholder[3 + 11 + 1 + 1];
  // The longest number, -2147483648, has 11 characters, so with "TX<", ">" and the terminator it
  // fills the 16 bytes exactly.
  crt::snprintf(placeholder, sizeof placeholder, "TX<%ld>", number);
  return placeholder;
}
