// The single-player pages: the edition title and its city choice, free
// flying, chapters and missions, the championship, high scores and the
// credits (the main page itself is menu_main_page.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/font.h"
#include "base/two_d_stuff.h"
#include "core/crt.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "media/video_screen.h"
#include "menu/menu.h"
#include "menu/menu_dialogs.h"
#include "menu/menu_frame.h"
#include "menu/menu_layer.h"
#include "menu/menu_sounds.h"
#include "missions/campaign.h"
#include "missions/missions_state.h"
#include "missions/player_status.h"
#include "missions/score.h"
#include "missions/text_tables.h"
#include "vehicles/car_settings.h"
#include "world/game.h"

namespace {

// Row ids begin at 100 to stay clear of the small ids the pages give their buttons, such as 3, 4
// and 5.
constexpr std::int32_t kListBase = 100;
// The menu's question boxes that the pages own (0 is the quit question).
constexpr int kQuestionChampionship = 1;
constexpr int kQuestionMission = 2;
constexpr int kPictures = 11;  // the chapter pictures of cMenu::Start

int Alpha(const cFade& fade, float scale = 255.0f) { return int(fade.Linear(scale)); }

// The page fade's slide: 320 pixels while it is out, 0 once it is in.
int Slide(const cFade& fade) { return int(fade.LinearInverse(320.0f)); }

// Truncates to size - 1 characters and terminates the result; null becomes an empty string.
void CopyName(char* to, std::size_t size, const char* from) {
  std::snprintf(to, size, "%.*s", int(size) - 1, from != nullptr ? from : "");
}

const char* CityName(std::int32_t city) {
  return city >= 0 && city < gCities.count ? gCities.data[city].name : "";
}

// The extras of the player's chosen car, and those of level 0 that every car has.
std::int32_t FittedExtrasMask() {
  std::int32_t mask = 0;
  const cPlayerStatus& s = gPlayerStatus;
  const std::int32_t car = s.carChoice[0];
  for (std::int32_t i = 0; i < s.ownedExtraCount; ++i) {
    const ExtraSettings* extra = ExtraSettingsAt(s.ownedExtras[i].row);
    if (extra == nullptr) continue;
    if ((car >= 0 && s.ownedExtras[i].car == car) || (extra->bits & kExtraLevel0) != 0) mask |= extra->bits;
  }
  return mask;
}

std::int32_t ChosenCarRow() { return std::max(gPlayerStatus.carChoiceSettings[0], 0); }

// Null stands for an index outside the tables, and a table slot may hold null as well, so callers
// test the result before using it. They may therefore pass -1 for nothing selected.
const MissionInfo* MissionOf(std::int32_t entry, std::int32_t mission) {
  if (entry < 0 || entry >= kMaxChapters) return nullptr;
  const ChapterRecord& chapter = gChapters[entry];
  if (mission < 0 || mission >= chapter.missions.count) return nullptr;
  return chapter.missions.data[mission];
}

// A championship race's mission file, from its chapter's folder or the one
// its name is redirected to.
int ReadRaceFile(cParseText& reader, std::int32_t chapter, const char* name) {
  char path[300];
  // A redirect supplies the folder and wins over the chapter folder. Without one, chapter 10 and
  // race "x" give Chapter10\x.scr below the mission path; chapter counts from 1 here, so the
  // caller adds 1 to the table entry.
  if (const RedirectRecord* r = FindMissionRedirect(name))
    std::snprintf(path, sizeof path, "%s%s\\%s.scr", gMenuHooks.missionPath, r->to, name);
  else
    std::snprintf(path, sizeof path, "%sChapter%ld\\%s.scr", gMenuHooks.missionPath, static_cast<long>(chapter), name);
  if (!reader.ReadFile(path, -1, 1)) {
    ErrorDialog("InitMission: Missionfile '%s' not found", path);
    return 0;
  }
  return 1;
}

struct CreditLine {
  const char* text;
};
// "+" heading, "-" role, others names; "#" ends the roll.
constexpr CreditLine kCredits[] = {
    {"+Drovane"},       {""},          {"-Game design"},   {"The Drovane team"}, {""},
    {"-Programming"},   {"Engine, physics and game: the Drovane team"}, {""},
    {"-Video codec"},   {"The Drovane team"}, {""}, {"-Graphics and sound"}, {"Made by the game's own tools"},
    {""},               {"-Thanks"},   {"Everyone who played"}, {"#"},
};

}  // namespace

// The city index and the picture number are separate results: a city at index 11 or above is found
// but has no picture, so *picture is -1 while the index is returned. An unknown or null name gives
// -1 for both.
std::int32_t cMenu::FindCityPicture(const char* city, std::int32_t* picture) {
  for (std::int32_t i = 0; i < gCities.count; ++i) {
    if (city != nullptr && crt::stricmp(gCities.data[i].name, city) == 0) {
      if (picture != nullptr) *picture = i < kPictures ? i : -1;
      return i;
    }
  }
  if (picture != nullptr) *picture = -1;
  return -1;
}

// Runs each frame, but loads only when the city differs from shownCity; pages set shownCity to -1
// on entry to force a load. A movie is preferred when movies are allowed and the city has one,
// else the still picture is loaded. When it returns 0 it has already called GoBack, so the caller
// must leave the page's drawing for that frame.
int cMenu::CityPreview(std::int32_t city, int offset, int nameY) {
  if (city != shownCity) {
    // Stored before loading, so a load that fails is not tried again every frame.
    shownCity = city;
    const CityRecord* record = city >= 0 && city < gCities.count ? &gCities.data[city] : nullptr;
    if (movieAllowed && record != nullptr && record->trackMovie[0] != '\0') {
      // The preview takes the background movie's player.
      movie.Stop();
      flags &= ~kMenuMovieRunning;
      previewMovie = movie.Start(record->trackMovie, kMovieLoop);
    } else {
      if (previewMovie) outlet->StopMovie();
      previewMovie = 0;
      if (!Start(-1, -1, city < kPictures ? city : -1)) {
        ErrorDialog("Couldn't load Map");
        GoBack();
        return 0;
      }
    }
  }
  const float fade = pageFade.Linear(1.0f);
  {
    cMenuLayerScope on(1);
    normalFont.PrintCenteredInBox(float(offset + 366), float(nameY), 200, 20, GetText(240 + city),
                                  MenuAlpha(fade * 255, 0xFFFFFF), 1.0f);
  }
  const cColor picture = MenuAlpha(fade * 210, 0xFFFFFF);
  if (previewMovie) {
    QueueMoviePicture(movie, float(offset + 366), 117, 200, 150, 0.125f, 0.875f, picture, 1);
  } else if (chapterPicture >= 0) {
    g2DStuff.AddQuadUVLayer(&chapterMat, float(offset + 366), 117, 200, 150, 0, 0.125f, 1, 0.75f, picture, 1);
  }
  DrawBox(offset + 360, 111, 212, 162, MenuAlpha(fade * 180, 0xFFFFFF), 0x80, 2);
  return 1;
}

void cMenu::BuildCityList(int x, int y) {
  scrollList.Init(x, y, 15, 10, 0, kListBase, 1, 1.0f);
  scrollList.alphaFactor = 255;
  for (std::int32_t c = 0; c < gCities.count; ++c) {
    // In standard mode city 1 is open from the start and the others need a won mission that was
    // flown there; the other modes list every city.
    bool listed = modeIndex != kModeStandard || c == 1;
    for (std::int32_t w = 0; !listed && w < gPlayerStatus.wonMissionCount; ++w) {
      const WonMission& won = gPlayerStatus.wonMissions[w];
      const MissionInfo* info = MissionOf(won.chapter, won.mission);
      listed = info != nullptr && crt::stricmp(info->city, gCities.data[c].name) == 0;
    }
    // The row's value is the city index, because left-out cities make row and index differ: with
    // cities 1 and 4 listed, row 1 has the value 4.
    if (listed) scrollList.AddEntry(GetText(240 + c), c, 1);
  }
  for (std::int32_t n = 0; n < scrollList.entries.count; ++n) items.AddNavigation(kListBase + n, n == 0);
}

// Returns the row of the first available mission not yet won, or -1 when there is none. Rows carry
// the mission index as value, since unavailable missions are left out: if missions 0 and 1 are
// won, 2 is unavailable and 3 is open, the result is row 2 with value 3.
std::int32_t cMenu::BuildMissionList(int x, int y) {
  scrollList.Init(x, y, 20, 14, 0, kListBase, 1, 0.75f);
  scrollList.alphaFactor = 180;
  const std::int32_t entry = Record().chapterEntry;
  std::int32_t defaultLine = -1;
  if (entry >= 0 && entry < kMaxChapters) {
    const ChapterRecord& chapter = gChapters[entry];
    for (std::int32_t m = 0; m < chapter.missions.count; ++m) {
      const MissionInfo* info = chapter.missions.data[m];
      if (info == nullptr || info->id[0] == '\0') break;
      if (!IsMissionAvailable(entry, m)) continue;
      const bool won = gPlayerStatus.IsMissionDone(entry, m) != 0;
      char text[160];
      std::snprintf(text, sizeof text, "%s%s", won ? "\x85" : " ", info->title);
      // The count is the number of the row about to be added, so this must come before AddEntry.
      if (defaultLine < 0 && !won) defaultLine = scrollList.entries.count;
      scrollList.AddEntry(text, m, 1);
    }
  }
  for (std::int32_t n = 0; n < scrollList.entries.count; ++n) items.AddNavigation(kListBase + n, n == 0);
  return defaultLine;
}

// Draws and runs the current page once per frame. On pageEntered a page rebuilds its navigation
// and clears the flag; after that it draws, and a confirm acts on the focused id. Pages that start
// a flight fill the gMenu values first and call FadeOutPage last.
void cMenu::SinglePlayerPages(float dt) {
  MainPage(dt);
  const std::int32_t page = CurrentPage();
  const bool entered = pageEntered != 0;
  const int alpha = Alpha(pageFade);
  const int offset = Slide(pageFade);
  const float savedScale = textScale;
  // Sampled before the pages below update their question boxes, so a press that answers a box
  // while gMenuModal is set is not also taken by a button in the same frame.
  const bool confirm = !gMenuModal && IsMenuConfirmPressed();
  const std::int32_t focus = items.focusedId;
  // Leaves textScale at 1, not at its former value; the page code that follows draws with that,
  // and the end of the method restores the caller's scale.
  auto title = [&](std::int32_t text, int y = 37) {
    textScale = 1.2f;
    PrintText(19, y, GetText(text), alpha, 0, 3);
    textScale = 1.0f;
  };
  // Rows are 30 pixels apart and come in from below: row 2 is at y 200 when the page is in and at
  // 520 when it is fully out.
  auto entry = [&](int n, const char* text, std::int32_t id) {
    items.AddText(0, offset + 140 + 30 * n, text, alpha, id, kItemCentre, 1);
  };

  switch (page) {
    case kPageEditionTitle: {
      if (entered) {
        items.ResetNavigation(0);
        items.AddNavigation(0, 1);
        items.AddNavigation(1, 0);
        items.AddNavigation(kMenuIdQuit, 1);
        pageEntered = 0;
      }
      entry(0, GetText(gConfig.AdrelDemoNoSSEFPUSwitch != 0 ? 278 : 272), 0);
      entry(1, GetText(125), 1);
      const cColor white = MenuAlpha(float(alpha), 0xFFFFFF);
      cMenuLayerScope on(1);
      g2DStuff.AddQuad(&editionLogoMats[0], 0, 354, 96, 96, white);
      g2DStuff.AddQuad(&editionLogoMats[1], 76, 354, 96, 96, white);
      g2DStuff.AddQuad(&editionLogoMats[2], 566, 310, 64, 64, white);
      if (confirm && focus == 0) PlayMenuOk(), RequestPage(kPageEditionCity, 1);
      if (confirm && focus == 1) PlayMenuOk(), RequestPage(kPageOptions, 1);
      break;
    }
    case kPageEditionCity: {
      // The eight cities in pairs, the last pair on top.
      static constexpr std::int32_t kOrder[8] = {7, 8, 5, 6, 3, 4, 1, 2};
      if (entered) {
        items.ResetNavigation(0);
        for (std::int32_t c : kOrder)
          if (c < gCities.count) items.AddNavigation(c, c % 2);
        items.AddNavigation(kMenuIdBack, 1);
        pageEntered = 0;
      }
      title(443);
      for (int i = 0; i < 8; ++i) {
        const std::int32_t c = kOrder[i];
        if (c >= gCities.count) continue;
        const int y = offset + 140 + 20 * (i / 2);
        items.AddText(i % 2 == 0 ? 300 : 340, y, gCities.data[c].name, alpha, c, i % 2 == 0 ? kItemRightAlign : 0, 1);
      }
      if (confirm && focus >= 1 && focus <= 8 && focus < gCities.count) {
        CopyName(Record().lastCity, sizeof Record().lastCity, gCities.data[focus].name);
        // This run uses car row 0 and no extras, whatever the player has chosen.
        gMenuCarIndex = 0;
        gExtrasMask = 0;
        CopyName(gMenuCity, sizeof gMenuCity, gCities.data[focus].name);
        CopyName(gMenuMission, sizeof gMenuMission, "Freeflying");
        // -1 means no chapter; a mission stores its chapter entry plus 1 here.
        gMenuChapter = -1;
        gMenuResult = kMenuResultBenchmark;
        gMenuReplay = -1;
        PlayMenuOk();
        FadeOutPage();
      }
      break;
    }
    case kPageFreeFlyCity: {
      if (entered) {
        items.ResetNavigation(0);
        BuildCityList(36, 125);
        items.AddNavigation(kMenuIdBack, 1);
        items.AddNavigation(5, 1);
        items.AddNavigation(4, 0);
        shownCity = -1;
        pageEntered = 0;
      }
      scrollList.x = 36 - offset;
      if (scrollList.Update(items, focus, confirm, float(alpha))) PlayMenuOk();
      if (scrollList.entries.count == 0) break;
      const std::int32_t city = scrollList.entries[scrollList.selected].value;
      if (!CityPreview(city, offset, 273)) break;
      const cColor box = MenuAlpha(float(alpha), 0xC4C4C4);
      items.AddButton(24 - offset, 331, GetText(129), box, alpha, 5, 0);
      items.AddButton(216 - offset, 331, GetText(238), box, alpha, 4, 0);
      if (confirm && focus == 5) {
        carPageSlot = 0;
        PlayMenuOk();
        RequestPage(kPageCarSelect, 1);
      } else if (confirm && focus == 4) {
        CopyName(gMenuCity, sizeof gMenuCity, CityName(city));
        gMenuCarIndex = ChosenCarRow();
        gExtrasMask = FittedExtrasMask();
        CopyName(gMenuMission, sizeof gMenuMission, "Freeflying");
        gMenuChapter = -1;
        gMenuResult = kMenuResultGame;
        gMenuReplay = -1;
        PlayMenuOk();
        FadeOutPage();
      }
      break;
    }
    case kPageChapter: {
      const std::int32_t chapters = std::min<std::int32_t>(gChapterCount, kCampaignLastChapter + 1);
      if (entered) {
        items.ResetNavigation(0);
        std::int32_t highest = 0;
        for (std::int32_t k = 0; k < chapters; ++k) {
          items.AddNavigation(k, k == 0);
          if (IsChapterAvailable(k)) highest = k;
        }
        items.AddNavigation(kMenuIdBack, 1);
        // The chapters are added first and in order, so id and navigation index are the same
        // number here; anything added before them would break the second call. The page opens on
        // the last available chapter.
        items.SetFocus(highest);
        items.SetNavigationIndex(highest);
        pageEntered = 0;
      }
      title(126);
      for (std::int32_t k = 0; k < chapters; ++k) {
        if (!IsChapterAvailable(k)) items.Disable(k);
        entry(k, gChapters[k].name, k);
      }
      // A disabled chapter is still in the navigation, so availability is tested again here.
      if (confirm && focus >= 0 && focus < chapters && IsChapterAvailable(focus)) {
        Record().chapterEntry = focus;
        PlayMenuOk();
        RequestPage(kPageMissions, 1);
      }
      break;
    }
    case kPageMissions: {
      const std::int32_t chapterEntry = Record().chapterEntry;
      if (entered) {
        items.ResetNavigation(0);
        const std::int32_t chosen = BuildMissionList(36, 125);
        // -1 means nothing is left to win, and the list keeps its own selection.
        if (chosen >= 0) scrollList.Select(chosen);
        items.AddNavigation(kMenuIdBack, 1);
        items.AddNavigation(4, 1);
        items.AddNavigation(3, 0);
        shownCity = -1;
        scrollTime = 0;
        listSelected = scrollList.selected;
        pageEntered = 0;
      }
      title(chapterEntry == 7 ? 261 : 127);
      {
        char subtitle[200];
        const char* name = chapterEntry >= 0 && chapterEntry < kMaxChapters ? gChapters[chapterEntry].name : "";
        // Campaign chapters are shown with a number counted from 1, so entry 0 is chapter 1; the
        // others show the name alone.
        if (chapterEntry >= 0 && chapterEntry <= kCampaignLastChapter)
          std::snprintf(subtitle, sizeof subtitle, GetText(440), static_cast<long>(chapterEntry + 1), name);
        else
          CopyName(subtitle, sizeof subtitle, name);
        const int width = int(float(normalFont.GetTextWidth(subtitle)) * textScale);
        PrintText(464 + offset - width / 2, 72, subtitle, alpha, 0, 1);
      }
      scrollList.x = 36 - offset;
      if (scrollList.Update(items, focus, confirm, float(alpha))) PlayMenuOk();
      if (scrollList.selected != listSelected) scrollTime = 0, listSelected = scrollList.selected;
      const bool any = scrollList.entries.count > 0;
      // -1 for an empty list makes MissionOf return null, which skips the description, the preview
      // and the start.
      const std::int32_t mission = any ? scrollList.entries[scrollList.selected].value : -1;
      const MissionInfo* info = MissionOf(chapterEntry, mission);
      if (info != nullptr) {
        // The description stands for 2 s, rolls up 10 pixels a second, and starts again 2 s after its end.
        scrollTime += dt;
        const char* text = GetText(info->menuText);
        // This call is for the returned height; the visible text is printed by
        // PrintWrappedScrolled below with the same width and scale, which must stay equal for the
        // height to fit.
        const int height = normalFont.PrintWrapped(0, 0, 304, 1e6f, text, MenuColour(0), 2, 0.85f);
        // For a text 100 pixels high, rolling begins at 2 s and reaches the end at 12 s; min()
        // below holds it there until rolled passes 120, just after 14 s, and the time goes back to
        // 0.
        const float rolled = std::max(scrollTime - 2.0f, 0.0f) * 10.0f;
        if (rolled > float(height) + 20.0f) scrollTime = 0.0f;
        cMenuLayerScope on(1);
        normalFont.PrintWrappedScrolled(float(offset + 325), 295, 304, 70, int(std::min(rolled, float(height))), text,
                                        MenuAlpha(float(alpha), 0xFFFFFF), 0, 0.85f);
      }
      if (info != nullptr) {
        std::int32_t picture = -1;
        const std::int32_t city = FindCityPicture(info->city, &picture);
        // Leaves the whole page, not just this block, because CityPreview has already gone back.
        if (!CityPreview(city, offset, 273)) break;
      }
      const cColor box = MenuAlpha(float(alpha), 0xC4C4C4);
      items.AddButton(288 - offset, 331, GetText(chapterEntry == 7 ? 262 : chapterEntry == 6 ? 263 : 128), box, alpha,
                      3, kButtonRight);
      if (chapterEntry != 8) items.AddButton(24 - offset, 331, GetText(129), box, alpha, 4, 0);
      cMenuQuestionBox& refused = questions[kQuestionMission];
      refused.Update(dt);
      // Id 4 stays in the navigation for entry 8, although its button is not drawn, so the entry
      // is tested again.
      if (confirm && focus == 4 && chapterEntry != 8) {
        carPageSlot = 0;
        PlayMenuOk();
        RequestPage(kPageCarSelect, 1);
      } else if (confirm && focus == 3 && info != nullptr) {
        if (!scrollList.entries[scrollList.selected].enabled) {
          refused.Open(GetText(453), kQuestionOk);
          break;
        }
        // The two index values count from 0, while gMenuChapter below counts from 1.
        gMenuChapterIndex = chapterEntry;
        gMenuMissionIndex = mission;
        gMenuCarIndex = ChosenCarRow();
        gExtrasMask = FittedExtrasMask();
        CopyName(gMenuCity, sizeof gMenuCity, info->city);
        CopyName(gMenuMission, sizeof gMenuMission, info->missionFile);
        gMenuChapter = chapterEntry + 1;
        gMenuResult = kMenuResultGame;
        gMenuReplay = -1;
        // The intro is requested just for the very first mission, outside the demo, and as long as
        // it has not been won.
        if (modeIndex != kModeDemo && chapterEntry == 0 && mission == 0 && !gPlayerStatus.IsMissionDone(0, 0))
          gPlayerStatus.missionIntroRequest = 1;
        PlayMenuOk();
        FadeOutPage();
      }
      break;
    }
    case kPageChampionshipRunning: {
      if (entered) {
        items.ResetNavigation(0);
        items.AddNavigation(0, 1);
        items.AddNavigation(1, 0);
        items.AddNavigation(kMenuIdBack, 1);
        pageEntered = 0;
      }
      title(401);
      entry(0, GetText(403), 0);
      entry(1, GetText(404), 1);
      cMenuQuestionBox& restart = questions[kQuestionChampionship];
      // Answer 0 is yes: the running championship is not touched here but replaced once a racer is
      // confirmed on the start page.
      if (restart.Update(dt) == 0) RequestPage(kPageChampionshipStart, 1);
      if (confirm && focus == 0) restart.Open(GetText(451), kQuestionYesNo);
      if (confirm && focus == 1) PlayMenuOk(), RequestPage(kPageChampionshipStandings, 1);
      break;
    }
    case kPageChampionshipStart: {
      if (entered) {
        items.ResetNavigation(0);
        items.AddNavigation(0, 1);
        for (std::int32_t k = 1; k <= 4; ++k) items.AddNavigation(k, 0);
        items.AddNavigation(kMenuIdBack, 1);
        items.SetFocus(0);
        flags |= kMenuShowTrophy;
        cMatrix m = gIdentityMatrix;
        m.t = {-8600, 0, 0};
        trophyCell.SetMatrix(m);
        // The camera stands at z -20000 and looks along positive z, so the trophy at x -8600 is
        // beside the line of sight.
        gCameraMatrix.SetDirection({0, 0, 20000});
        gCameraMatrix.t = {0, 0, -20000};
        pageEntered = 0;
      }
      // Slides the trophy with the page: x is -16600 while the page is out and -8600 once it is
      // in.
      trophyCell.SetPosition(-8600.0f - 8000.0f * (1.0f - pageFade.Linear(1.0f)), 0, 0);
      title(402);
      // The five racers with their portraits; t slides them in with the page.
      struct Racer {
        // id is the racer number: it is the navigation id, picks the tile and goes to
        // StartChampionship; the name is text 410 + id. The array is not sorted by it, so use id,
        // not the position, for lookups.
        std::int32_t id, text, x, y;
      };
      static constexpr Racer kRacers[5] = {
          {3, 413, 338, 95}, {2, 412, 398, 148}, {0, 410, 328, 200}, {1, 411, 393, 257}, {4, 414, 337, 311}};
      static constexpr float kTiles[5][2] = {{0.5f, 0}, {0, 0}, {0.25f, 0}, {0, 0.25f}, {0.75f, 0}};
      for (const Racer& r : kRacers) {
        const int x = offset + r.x;
        {
          // Below the names: the portraits of neighbouring rows overlap.
          cMenuLayerScope on(0);
          g2DStuff.AddQuadUV(&elementMats[0], float(x - 90), float(r.y - 30), 80, 80, kTiles[r.id][0],
                             kTiles[r.id][1], 0.25f, 0.25f, MenuAlpha(float(alpha), 0xFFFFFF));
        }
        items.AddText(x, r.y, GetText(r.text), alpha, r.id, 0, 1);
      }
      // A championship is the player's: without a profile it has nowhere to be kept.
      if (confirm && focus >= 0 && focus <= 4 && gPlayerStatus.profileActive) {
        // The focused id goes in as racer number, and saving right away keeps the new championship
        // if the game ends before the first race.
        gPlayerStatus.StartChampionship(focus);
        gPlayerStatus.Save();
        PlayMenuOk();
        RequestPage(kPageChampionshipStandings, 1);
      }
      break;
    }
    case kPageChampionshipStandings: {
      const cPlayerStatus& s = gPlayerStatus;
      const MissionInfo* race = MissionOf(s.championshipChapter, s.championshipRace);
      // Kept between frames because the mission file is read only when the page is entered;
      // cityRead says whether raceCity is valid.
      static char raceCity[32];
      static int cityRead = 0;
      if (entered) {
        MenuPageRecord& record = Record();
        // Makes Back lead to the main page instead of the championship pages passed on the way.
        record.backStack.count = 0;
        record.backStack.Push(kPageMain);
        items.ResetNavigation(0);
        items.AddNavigation(kMenuIdBack, 1);
        items.AddNavigation(3, 1);
        shownCity = -1;
        cityRead = 0;
        raceCity[0] = '\0';
        if (race != nullptr) {
          cParseText reader;
          if (ReadRaceFile(reader, s.championshipChapter + 1, race->missionFile)) {
            char value[260];
            if (reader.ReadScriptWinStyle("MissionParameter", 0, "CityName", 0, "FreeFlying", value) == 1) {
              CopyName(raceCity, sizeof raceCity, value);
              cityRead = 1;
            } else {
              ErrorDialog("InitMission: Couldnt find [MissionParameter] CityName in Mission (%s)", race->missionFile);
            }
          }
        }
        pageEntered = 0;
      }
      title(401);
      if (cityRead) {
        std::int32_t picture = -1;
        if (!CityPreview(FindCityPicture(raceCity, &picture), offset, 268)) break;
      }
      char line[200];
      const float saved = textScale;
      textScale = 0.75f;
      std::snprintf(line, sizeof line, GetText(406), static_cast<long>(s.championshipChapter - 9), 5L);
      PrintText(offset + 366, 284, line, alpha, 0, 1);
      const std::int32_t races = s.championshipChapter >= 0 && s.championshipChapter < kMaxChapters
                                     ? gChapters[s.championshipChapter].missions.count
                                     : 0;
      std::snprintf(line, sizeof line, GetText(407), static_cast<long>(s.championshipRace + 1), static_cast<long>(races));
      PrintText(offset + 366, 300, line, alpha, 0, 1);
      PrintText(80 - offset, 214, GetText(408), alpha, 0, 1);
      // Standings: points in descending order, ties in racer order.
      std::int32_t order[kChampionshipRacers];
      for (int i = 0; i < kChampionshipRacers; ++i) order[i] = i;
      // Sorts slot numbers rather than points, so points and racerOrder can still be looked up by
      // slot: points 5, 9, 5 give the order 1, 0, 2.
      std::stable_sort(order, order + kChampionshipRacers,
                       [&](std::int32_t a, std::int32_t b) { return s.points[a] > s.points[b]; });
      for (int i = 0; i < kChampionshipRacers; ++i) {
        const std::int32_t racer = order[i];
        // racerOrder turns the slot into the racer number used for names and portraits; the clamp
        // keeps a bad stored number from reaching an unrelated text.
        const std::int32_t portrait = std::clamp(s.racerOrder[racer], 0, kChampionshipRacers - 1);
        std::snprintf(line, sizeof line, "%ld) %s", static_cast<long>(i + 1), GetText(410 + portrait));
        PrintText(80 - offset, 246 + 16 * i, line, alpha, 0, 1);
        std::snprintf(line, sizeof line, "%ld", static_cast<long>(s.points[racer]));
        PrintText(80 - offset + 166, 246 + 16 * i, line, alpha, 0, 1);
      }
      textScale = saved;
      static constexpr float kTiles[5][2] = {{0.5f, 0}, {0, 0}, {0.25f, 0}, {0, 0.25f}, {0.75f, 0}};
      // Slot 0 is the player.
      const std::int32_t mine = std::clamp(s.racerOrder[0], 0, kChampionshipRacers - 1);
      {
        cMenuLayerScope on(1);
        g2DStuff.AddQuadUV(&elementMats[0], float(80 - offset), 128, 80, 80, kTiles[mine][0], kTiles[mine][1], 0.25f,
                           0.25f, MenuAlpha(float(alpha), 0xFFFFFF));
      }
      // Id 3 is in the navigation even when no race can start, so the confirm test is inside this
      // block, where race and raceCity are known to be valid.
      if (s.championshipActive && race != nullptr && cityRead) {
        items.AddButton(80 - offset, 346, GetText(405), MenuAlpha(float(alpha), 0xC4C4C4), alpha, 3, 0);
        if (confirm && focus == 3) {
          gMenuChapterIndex = s.championshipChapter;
          gMenuMissionIndex = s.championshipRace;
          // Championship races use a fixed car and fixed extras, not the player's own.
          gMenuCarIndex = 0;
          gExtrasMask = 0x8000380;
          CopyName(gMenuCity, sizeof gMenuCity, raceCity);
          CopyName(gMenuMission, sizeof gMenuMission, race->missionFile);
          gMenuChapter = s.championshipChapter + 1;
          gMenuResult = kMenuResultChampionship;
          gMenuReplay = -1;
          PlayMenuOk();
          FadeOutPage();
        }
      }
      break;
    }
    case kPageHighScores: {
      if (entered) {
        items.ResetNavigation(0);
        items.AddNavigation(0, 1);
        for (std::int32_t k = 1; k <= 4; ++k) items.AddNavigation(k, 0);
        items.AddNavigation(kMenuIdBack, 1);
        shownDifficulty = std::clamp(gPlayerStatus.difficulty, 0, 2);
        shownEntry = 0;
        pageEntered = 0;
      }
      title(446);
      textScale = 0.75f;
      const int y = offset + 100;
      PrintText(242, y, GetText(340), alpha, 0, 1);
      PrintText(448, y, GetText(341), alpha, 0, 1);
      PrintText(548, y, GetText(342), alpha, 0, 1);
      if (shownEntry >= 0 && shownEntry < kMaxChapters) {
        const ChapterRecord& chapter = gChapters[shownEntry];
        for (std::int32_t j = 0; j < chapter.missions.count && j < kMaxChapterMissions; ++j) {
          const MissionInfo* info = chapter.missions.data[j];
          if (info == nullptr) continue;
          const int row = y + 24 + 14 * j;
          PrintText(242, row, info->title, alpha, 0, 1);
          if (const ScoreEntry* e = gScore.Entry(shownEntry, j, shownDifficulty)) {
            PrintText(448, row, e->name, alpha, 0, 1);
            // Rounds to whole hundredths before splitting, so the parts carry correctly: 83.456 s
            // becomes 8346 and prints 01:23:46. A best time of 0 or less prints as zeros.
            const long hundredths = e->best > 0 ? long(std::lround(double(e->best) * 100.0)) : 0;
            char time[32];
            std::snprintf(time, sizeof time, "%02ld:%02ld:%02ld", hundredths / 6000, hundredths / 100 % 60,
                          hundredths % 100);
            PrintText(548, row, time, alpha, 0, 1);
          }
        }
      }
      PrintText(242, 322 + offset, GetText(361), alpha, 0, 1);
      for (std::int32_t k = 0; k < 3; ++k)
        items.AddToggle(242 + 100 * k, 338 + offset, GetText(221 + k), alpha, 20 + k, shownDifficulty == k, 0, 1);
      PrintText(19 - offset, 146, GetText(360), alpha, 0, 1);
      int row = 0;
      for (std::int32_t e = 0; e < gChapterCount && e < kMaxChapters; ++e) {
        if (e == 6 || e == 7 || e == 9 || !IsChapterAvailable(e)) continue;
        // row grows only for chapters that are shown, so the skipped ones leave no gaps.
        items.AddToggle(19 - offset, 164 + 14 * row++, gChapters[e].name, alpha, e, shownEntry == e, 0, 1);
      }
      textScale = 1.0f;
      // Difficulties are tested first, so ids 20 to 22 cannot be taken for chapters, however large
      // kMaxChapters is.
      if (confirm && focus >= 20 && focus <= 22) shownDifficulty = focus - 20, PlayMenuOk();
      else if (confirm && focus >= 0 && focus < kMaxChapters && items.Contains(focus)) shownEntry = focus, PlayMenuOk();
      break;
    }
    case kPageCredits: {
      if (entered) {
        items.ResetNavigation(0);
        items.AddNavigation(kMenuIdBack, 1);
        scrollTime = 0;
        pageEntered = 0;
      }
      scrollTime += dt;
      // The count relies on the closing "#" line; without it the loop would run past the table.
      int lines = 0;
      while (kCredits[lines].text[0] != '#') ++lines;
      const float rolled = std::max(scrollTime - 2.0f, 0.0f) * 40.0f;
      // The roll is 16 lines longer than the text. The 16 lines of the table give (16 + 16) * 20 =
      // 640 pixels, reached 2 + 640 / 40 = 18 s after entry, and the page goes back after 21 s.
      const float end = float(lines + 16) * 20.0f;
      const float roll = std::min(rolled, end);
      for (int i = 0; i < lines; ++i) {
        // 30 lines of 20 pixels from y = 40.
        const float y = 40.0f + 20.0f * float(i) - roll;
        // Skips lines that have left at the top or not yet come in at the bottom; the window runs
        // from y 20 up to 640.
        if (y < 20.0f || y >= 40.0f + 30 * 20.0f) continue;
        const char* text = kCredits[i].text;
        float scale = 0.75f, a = 0.7f;
        if (text[0] == '+') scale = 1.0f, a = 1.0f, ++text;
        else if (text[0] == '-') scale = 0.85f, a = 0.95f, ++text;
        textScale = scale;
        PrintText(0, int(y), text, int(float(alpha) * a), kItemCentre, 1);
      }
      textScale = 1.0f;
      // 3 s after the roll has run out the page goes back by itself.
      if (rolled >= end && scrollTime - 2.0f - end / 40.0f > 3.0f && !backTimer.running) {
        // Far below zero, so the condition does not hold again while the page fades out, and
        // GoBack is not called a second time.
        scrollTime = -1e6f;
        GoBack();
      }
      break;
    }
    default:
      break;
  }
  // Pages leave the switch by break, some in the middle of their drawing, so the scale may have
  // been changed by the time this is reached.
  textScale = savedScale;
}
