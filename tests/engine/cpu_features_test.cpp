/*
 * Checks how CPUID leaves become a record of processor features and how that record decides which
 * math kernels run. The query tests hand a fake probe to I3D_cpu_query and read the record back
 * through I3D_cpu_caps or I3D_cpu_flags_of. The selection tests go one step further: they install
 * a played record as the global one, fetch the flags from it and let them pick a kernel family.
 * Record and installed family are shared by the whole process, so the fixture puts both back after
 * each test. HostRunsSse reads the real processor and passes only where SSE and SSE2 are present.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "core/math.h"
#include "engine/cpu_features.h"
#include "engine/math_kernel_sets.h"

namespace {

// A processor played from a table of leaves; it records the leaves asked.
class FakeProbe final : public I3D_cpu_probe {
 public:
  bool has_cpuid = true;
  bool os_sse = true;
  std::map<uint32_t, std::array<uint32_t, 4>> leaves;
  // Mutable because Cpuid is const yet has to log each leaf; the tests use the log to prove that a
  // leaf was not read.
  mutable std::set<uint32_t> asked;

  bool HasCpuid() const override { return has_cpuid; }
  void Cpuid(uint32_t leaf, uint32_t regs[4]) const override {
    asked.insert(leaf);
    const auto it = leaves.find(leaf);
    // A leaf missing from the table reads as four zeros, so a test lists only the leaves it cares
    // about.
    for (int i = 0; i < 4; ++i) regs[i] = it == leaves.end() ? 0 : it->second[i];
  }
  bool OsRunsSse() const override { return os_sse; }

  // Leaf 0 with the vendor string split over EBX, EDX, ECX.
  void Vendor(const char* v, uint32_t highest) {
    uint32_t w[3];
    std::memcpy(w, v, 12);
    // Registers are stored as EAX, EBX, ECX, EDX, while the vendor text runs EBX, EDX, ECX, hence
    // the swapped last two words. "AuthenticAMD" gives EBX "Auth", ECX "cAMD" and EDX "enti".
    leaves[0] = {highest, w[0], w[2], w[1]};
  }
};

// Bits of EDX in leaf 1; k3dnow below is a bit of EDX in leaf 0x80000001 instead.
constexpr uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26, kCmov = 1u << 15;
constexpr uint32_t k3dnow = 1u << 31;

// The extended feature leaf is filled in even when highest_ext lies below it. That lets a test
// show that the query respects the limit rather than finding zeros by luck.
FakeProbe Processor(const char* vendor, uint32_t std_edx, uint32_t highest_ext, uint32_t ext_edx) {
  FakeProbe p;
  p.Vendor(vendor, 1);
  p.leaves[1] = {0x0000'0630, 0, 0, std_edx};  // family 6, model 3
  p.leaves[0x80000000u] = {highest_ext, 0, 0, 0};
  p.leaves[0x80000001u] = {0, 0, 0, ext_edx};
  return p;
}

struct Played {
  I3D_cpu_record record;
  int result;
};

Played Query(const FakeProbe& p) {
  Played r;
  r.result = I3D_cpu_query(r.record, p);
  return r;
}

TEST(CpuFeatures, NoCpuidAnswersZeroEverywhere) {
  FakeProbe p;
  p.has_cpuid = false;
  const Played q = Query(p);
  EXPECT_EQ(q.result, -1);
  EXPECT_EQ(q.record.query_state, -1);
  EXPECT_TRUE(p.asked.empty());
  for (uint32_t sel = 0; sel < 64; ++sel) EXPECT_EQ(I3D_cpu_caps(q.record, sel), 0u) << sel;
}

TEST(CpuFeatures, HighestLeafZeroKeepsVendorOnly) {
  FakeProbe p = Processor("AuthenticAMD", kMmx | kSse, 0x80000008u, k3dnow);
  // EAX of leaf 0 is the highest standard leaf. With 0 there the query must stop, although leaf 1
  // and the extended leaves hold feature bits that would otherwise show up in the flags.
  p.leaves[0][0] = 0;
  const Played q = Query(p);
  EXPECT_EQ(q.result, 1);
  EXPECT_STREQ(q.record.vendor, "AuthenticAMD");
  EXPECT_EQ(I3D_cpu_caps(q.record, 0), 1u);
  EXPECT_EQ(p.asked, std::set<uint32_t>{0});
  const I3D_cpu_flags f = I3D_cpu_flags_of(q.record);
  // The flags are unsigned, so the sum is 0 only if each of them is 0.
  EXPECT_EQ(f.mmx + f.amd3dnow + f.sse + f.sse2 + f.cmov, 0);
}

TEST(CpuFeatures, WithoutExtendedLeavesNo3dnowAndEmptyBrand) {
  // The highest extended leaf is 0x80000000 itself, so the 3DNow! bit stored one leaf higher must
  // not be seen.
  FakeProbe p = Processor("CentaurHauls", kMmx | kCmov, 0x80000000u, k3dnow);
  const Played q = Query(p);
  EXPECT_EQ(I3D_cpu_caps(q.record, 0), 4u);
  EXPECT_EQ(q.record.brand[0], '\0');
  EXPECT_EQ(I3D_cpu_caps(q.record, 26), 0u);
  EXPECT_EQ(p.asked.count(0x80000001u), 0u);
  const I3D_cpu_flags f = I3D_cpu_flags_of(q.record);
  EXPECT_EQ(f.mmx, 1);
  EXPECT_EQ(f.cmov, 1);
  EXPECT_EQ(f.amd3dnow, 0);
}

TEST(CpuFeatures, ExtendedLeavesAreReadUpToTheHighest) {
  FakeProbe p = Processor("AuthenticAMD", kMmx, 0x80000004u, k3dnow);
  // Three leaves of 16 bytes carry the brand, 48 bytes in all. The text has 47 characters, so the
  // last byte copied is its terminator.
  const char brand[49] = "Test Processor 3000+ with a forty-eight char id";
  for (uint32_t i = 0; i < 3; ++i) {
    std::array<uint32_t, 4> w;
    std::memcpy(w.data(), brand + 16 * i, 16);
    p.leaves[0x80000002u + i] = w;
  }
  // Filled but one above the reported highest leaf 0x80000004: it must stay unread and cache5 must
  // stay zero.
  p.leaves[0x80000005u] = {1, 2, 3, 4};
  const Played q = Query(p);
  EXPECT_STREQ(q.record.brand, brand);
  EXPECT_EQ(p.asked.count(0x80000005u), 0u);
  EXPECT_EQ(q.record.cache5[0], 0u);
  EXPECT_EQ(I3D_cpu_caps(q.record, 26), 1u);
}

TEST(CpuFeatures, SseNeedsTheOperatingSystem) {
  FakeProbe p = Processor("GenuineIntel", kMmx | kSse | kSse2, 0x80000001u, 0);
  // The same processor is queried twice and only the operating system's answer changes. MMX,
  // selector 28, is unaffected, while SSE and SSE2, selectors 29 and 30, need both the CPUID bit
  // and that answer.
  p.os_sse = false;
  const Played off = Query(p);
  EXPECT_EQ(I3D_cpu_caps(off.record, 28), 1u);
  EXPECT_EQ(I3D_cpu_caps(off.record, 29), 0u);
  EXPECT_EQ(I3D_cpu_caps(off.record, 30), 0u);
  p.os_sse = true;
  const Played on = Query(p);
  EXPECT_EQ(I3D_cpu_caps(on.record, 28), 1u);
  EXPECT_EQ(I3D_cpu_caps(on.record, 29), 1u);
  EXPECT_EQ(I3D_cpu_caps(on.record, 30), 1u);
  EXPECT_EQ(I3D_cpu_caps(on.record, 0), 2u);
}

TEST(CpuFeatures, SelectorTable) {
  FakeProbe p = Processor("AuthenticAMD", 0, 0x80000006u, 0);
  // Standard bits 0..9 then 11..17 map to selectors 5..14 and 15..21.
  p.leaves[1][3] = (1u << 0) | (1u << 9) | (1u << 11) | (1u << 17) | (1u << 24);
  // Bits 22 and 30 are set but bit 31 is not, so selector 26, the 3DNow! answer, stays 0.
  p.leaves[0x80000001u][3] = (1u << 22) | (1u << 30);
  // Every byte differs, so a wrong register or shift shows. Selector 31 gets 0x88, the lowest byte
  // of EBX, and 34 gets 0x55, its highest; 39 and 43 get the lowest bytes of ECX and EDX.
  p.leaves[0x80000005u] = {0x11223344, 0x55667788, 0x99aabbcc, 0xddeeff01};
  // Low byte 0x40 answers 64 for selector 47, bits 12 to 15 answer 6 for selector 48, and the
  // upper half 0x0200 answers 512 for selector 49.
  p.leaves[0x80000006u] = {0, 0, 0x0200'6140, 0};  // 512 KB, 6-way, 64-byte lines
  const Played q = Query(p);
  struct Case { uint32_t selector, answer; };
  const Case cases[] = {
      {4, 1},   {5, 1},   {6, 0},   {14, 1},  {15, 1},  {16, 0},  {21, 1},  {22, 1},  {23, 0},
      {24, 1},  {25, 1},  {26, 0},  {27, 1},  {28, 0},  {29, 0},  {31, 0x88}, {34, 0x55},
      {39, 0xcc}, {43, 0x01}, {47, 64}, {48, 6}, {49, 512}, {59, 0}, {1000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(I3D_cpu_caps(q.record, c.selector), c.answer) << c.selector;

  // The cache selectors answer for the first vendor only.
  FakeProbe other = p;
  other.Vendor("GenuineIntel", 1);
  const Played o = Query(other);
  for (uint32_t sel = 31; sel <= 58; ++sel) EXPECT_EQ(I3D_cpu_caps(o.record, sel), 0u) << sel;
}

TEST(CpuFeatures, HostRunsSse) {
  const I3D_cpu_record& r = I3D_get_cpu_record();
  EXPECT_EQ(r.query_state, 1);
  EXPECT_EQ(I3D_get_cpu_caps(29), 1u);
  EXPECT_EQ(I3D_get_cpu_caps(30), 1u);
  // 9 is neither 0 nor 1, so an output that is left unwritten fails the checks below.
  uint8_t mmx = 9, amd = 9, sse = 9, sse2 = 9, cmov = 9;
  I3D_get_cpu_features(&mmx, &amd, &sse, &sse2, &cmov);
  EXPECT_EQ(sse, 1);
  EXPECT_EQ(sse2, 1);
  EXPECT_LE(amd, 1);
  EXPECT_LE(mmx, 1);
  EXPECT_LE(cmov, 1);
}

// SSE outranks 3DNow!. With SSE2 the two choices part: math goes to the FPU set while occlusion
// keeps the SSE set.
TEST(KernelChoice, FlagsChooseTheSets) {
  struct Case { uint8_t sse, sse2, amd3dnow; int math, occlusion; };
  const Case cases[] = {
      {1, 1, 0, I3D_KERNELS_FPU, I3D_KERNELS_SSE},
      {1, 1, 1, I3D_KERNELS_FPU, I3D_KERNELS_SSE},
      {1, 0, 0, I3D_KERNELS_SSE, I3D_KERNELS_SSE},
      {1, 0, 1, I3D_KERNELS_SSE, I3D_KERNELS_SSE},
      {0, 0, 1, I3D_KERNELS_3DNOW, I3D_KERNELS_3DNOW},
      {0, 0, 0, I3D_KERNELS_FPU, I3D_KERNELS_FPU},
  };
  for (const Case& c : cases) {
    I3D_cpu_flags f;
    f.sse = c.sse, f.sse2 = c.sse2, f.amd3dnow = c.amd3dnow;
    EXPECT_EQ(I3D_math_set_for(f), c.math) << int(c.sse) << int(c.sse2) << int(c.amd3dnow);
    EXPECT_EQ(I3D_occlusion_set_for(f), c.occlusion);
  }
}

class KernelSelection : public ::testing::Test {
 protected:
  void TearDown() override {
    I3D_reset_cpu_record();
    I3D_select_math_kernels(I3D_KERNELS_FPU);
  }

  static void Play(const FakeProbe& p) {
    I3D_cpu_record r;
    I3D_cpu_query(r, p);
    I3D_set_cpu_record(r);
  }
};

// The return value is the family really installed, which can differ from the one requested. An
// unknown number such as 7 also ends at the FPU set.
TEST_F(KernelSelection, MissingFamilyFallsBackToFpu) {
  Play(Processor("GenuineIntel", kMmx, 0x80000001u, 0));  // neither SSE nor 3DNow!
  EXPECT_EQ(I3D_select_math_kernels(I3D_KERNELS_SSE), I3D_KERNELS_FPU);
  EXPECT_EQ(I3D_kernels, &I3D_fpu_kernels);
  EXPECT_EQ(I3D_select_math_kernels(I3D_KERNELS_3DNOW), I3D_KERNELS_FPU);
  EXPECT_EQ(I3D_select_math_kernels(7), I3D_KERNELS_FPU);
  EXPECT_EQ(I3D_kernels, &I3D_fpu_kernels);
}

TEST_F(KernelSelection, PlayedProcessorsInstallTheirFamily) {
  FakeProbe amd = Processor("AuthenticAMD", kMmx, 0x80000001u, k3dnow);
  Play(amd);
  I3D_cpu_flags flags;
  I3D_get_cpu_features(&flags.mmx, &flags.amd3dnow, &flags.sse, &flags.sse2, &flags.cmov);
  EXPECT_EQ(I3D_choose_math_kernels(flags), I3D_KERNELS_3DNOW);
  EXPECT_EQ(I3D_kernels, &I3D_3dnow_kernels);
  EXPECT_EQ(I3D_selected_math_kernels(), I3D_KERNELS_3DNOW);

  // The math types call whatever is installed.
  cVector v{0, 3, 4};
  v.Normalize();
  EXPECT_NEAR(v.y, 0.6f, 1e-4f);

  Play(Processor("GenuineIntel", kMmx | kSse, 0x80000001u, 0));
  // The flags are a copy of the earlier record, so they have to be fetched again after another
  // processor is played.
  I3D_get_cpu_features(&flags.mmx, &flags.amd3dnow, &flags.sse, &flags.sse2, &flags.cmov);
  EXPECT_EQ(I3D_choose_math_kernels(flags), I3D_KERNELS_SSE);
  EXPECT_EQ(I3D_kernels, &I3D_sse_kernels);
}

}  // namespace
