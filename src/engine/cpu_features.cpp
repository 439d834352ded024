/*
 * Reads the processor's CPUID data into a cached record and answers feature questions from it by
 * selector number. The query fills a record through a probe interface, so another source can stand
 * in for the host; the getters that take no record fill the cache on first use. A query state of 0
 * means not asked yet, -1 no CPUID and 1 done, and selector answers are 0 unless it is positive.
 */
#include "engine/cpu_features.h"

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <xmmintrin.h>
#endif

I3D_cpu_flags gI3DCpuFlags;

namespace {

class HostProbe final : public I3D_cpu_probe {
 public:
  bool HasCpuid() const override {
#if defined(__x86_64__)
    return true;  // every x86-64 processor has CPUID
#else
    return false;
#endif
  }

  void Cpuid(uint32_t leaf, uint32_t regs[4]) const override {
    // Zeroed first so that a build for another architecture still hands back defined values.
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__x86_64__)
    __cpuid(leaf, regs[0], regs[1], regs[2], regs[3]);
#else
    (void)leaf;
#endif
  }

  bool OsRunsSse() const override {
#if defined(__x86_64__)
    // SSE is part of the x86-64 ABI: an operating system that runs this
    // program has enabled it, so the instruction cannot fault.
    __m128 r = _mm_setzero_ps();
    r = _mm_or_ps(r, r);
    return _mm_cvtss_f32(r) == 0;
#else
    return false;
#endif
  }

};

void StoreWords(char* out, uint32_t a, uint32_t b, uint32_t c) {
  std::memcpy(out, &a, 4);
  std::memcpy(out + 4, &b, 4);
  std::memcpy(out + 8, &c, 4);
}

uint32_t Bit(uint32_t word, int bit) { return (word >> bit) & 1u; }
uint32_t Byte(uint32_t word, int index) { return (word >> (8 * index)) & 0xffu; }

// Compares exactly 12 bytes, as the vendor name carries no terminator of its own. The answer is
// the table position plus 1, leaving 0 for an unknown vendor.
uint32_t VendorCode(const I3D_cpu_record& r) {
  static constexpr const char* kVendors[] = {"AuthenticAMD", "GenuineIntel", "CyrixInstead", "CentaurHauls"};
  for (uint32_t i = 0; i < 4; ++i)
    if (std::memcmp(r.vendor, kVendors[i], 12) == 0) return i + 1;
  return 0;
}

// Model code of selector 1: our own coarse table of processor generations.
uint32_t ModelCode(const I3D_cpu_record& r) {
  struct Row { uint32_t vendor, family, model_first, model_last, code; };
  static constexpr Row kRows[] = {
      {1, 5, 0, 3, 1},  {1, 5, 6, 7, 2}, {1, 5, 8, 8, 3}, {1, 5, 9, 15, 4},
      {1, 6, 0, 15, 6}, {2, 5, 0, 15, 1}, {2, 6, 0, 15, 2}, {2, 15, 0, 15, 3},
  };
  const uint32_t vendor = VendorCode(r);
  // Only the base fields count: signature 0x0F29 gives family 15 and model 2, which for
  // GenuineIntel ends in code 3. A combination without a row gives 0.
  const uint32_t family = (r.signature >> 8) & 0xf, model = (r.signature >> 4) & 0xf;
  for (const Row& row : kRows)
    if (row.vendor == vendor && row.family == family && model >= row.model_first && model <= row.model_last)
      return row.code;
  return 0;
}

// The four fields of a second-level TLB word: entries and associativity of
// the instruction and the data side.
uint32_t TlbField(uint32_t word, uint32_t index) {
  switch (index) {
    case 0: return word & 0xfff;
    case 1: return (word >> 12) & 0xf;
    case 2: return (word >> 16) & 0xfff;
    default: return (word >> 28) & 0xf;
  }
}

// Selectors 31..58: the first-level cache and TLB bytes of leaf 0x80000005
// and the second-level cache fields of leaf 0x80000006.
uint32_t CacheCaps(const I3D_cpu_record& r, uint32_t selector) {
  const bool alternate = ModelCode(r) == 6;
  // A run of four selectors reads one register from its lowest byte up, so 40 is byte 1 of
  // cache5[2]. Selectors below 31 must not get here: they would give a negative or huge byte
  // index.
  if (selector <= 34) return Byte(r.cache5[1], int(selector - 31));
  if (selector <= 38) return alternate ? Byte(r.cache5[0], int(selector - 35)) : 0;
  if (selector <= 42) return Byte(r.cache5[2], int(selector - 39));
  if (selector <= 46) return Byte(r.cache5[3], int(selector - 43));
  const uint32_t l2 = r.cache6[2];
  switch (selector) {
    case 47: return l2 & 0xff;          // line size in bytes
    case 48: return (l2 >> 12) & 0xf;   // associativity
    case 49: return l2 >> 16;           // size in KB
    case 50: return 0;
    default: break;
  }
  if (!alternate) return 0;
  return selector <= 54 ? TlbField(r.cache6[0], selector - 51) : TlbField(r.cache6[1], selector - 55);
}

I3D_cpu_record gRecord;

void EnsureQueried() {
  if (gRecord.query_state == 0) I3D_cpu_query(gRecord, I3D_host_cpu_probe());
}

}  // namespace

const I3D_cpu_probe& I3D_host_cpu_probe() {
  static const HostProbe probe;
  return probe;
}

int I3D_cpu_query(I3D_cpu_record& record, const I3D_cpu_probe& probe) {
  record = I3D_cpu_record{};
  if (!probe.HasCpuid()) {
    record.query_state = -1;
    return -1;
  }
  record.query_state = 1;
  uint32_t r[4];
  probe.Cpuid(0, r);
  // Leaf 0 spreads the vendor name over EBX, EDX and ECX in that order, hence r[3] before r[2].
  StoreWords(record.vendor, r[1], r[3], r[2]);
  if (r[0] == 0) return 1;

  probe.Cpuid(1, r);
  record.signature = r[0];
  record.standard_features = r[3];
  // The host probe executes an SSE instruction, so it is asked only once the feature bit is seen.
  if (Bit(record.standard_features, 25)) record.os_runs_sse = probe.OsRunsSse();

  probe.Cpuid(0x80000000u, r);
  const uint32_t highest = r[0];
  // Extended leaves are read only up to the highest one reported; fields for the others keep the
  // zeros set at the start.
  if (highest < 0x80000001u) return 1;
  if (highest >= 0x80000006u) probe.Cpuid(0x80000006u, record.cache6);
  if (highest >= 0x80000005u) probe.Cpuid(0x80000005u, record.cache5);
  if (highest >= 0x80000004u) {
    for (uint32_t i = 0; i < 3; ++i) {
      probe.Cpuid(0x80000002u + i, r);
      std::memcpy(record.brand + 16 * i, r, 16);
    }
  }
  probe.Cpuid(0x80000001u, r);
  record.extended_features = r[3];
  return 1;
}

uint32_t I3D_cpu_caps(const I3D_cpu_record& r, uint32_t selector) {
  if (r.query_state <= 0) return 0;
  const uint32_t std_bits = r.standard_features, ext_bits = r.extended_features;
  // Selectors 5 to 14 map to bits 0 to 9 and 15 to 21 to bits 11 to 17, passing over bit 10.
  // Selector 19 thus reads bit 15, the CMOV flag.
  if (selector >= 5 && selector <= 14) return Bit(std_bits, int(selector - 5));
  if (selector >= 15 && selector <= 21) return Bit(std_bits, int(selector - 15 + 11));
  if (selector >= 31 && selector <= 58) return VendorCode(r) == 1 ? CacheCaps(r, selector) : 0;
  switch (selector) {
    case 0: return VendorCode(r);
    case 1: return ModelCode(r);
    // Addresses do not fit the 32-bit answer of a 64-bit process; the
    // strings are read through I3D_get_cpu_record instead.
    case 2: return 0;
    case 3: return 0;
    case 4: return 1;
    // Extended bit 22 marks AMD's MMX extensions, whose integer instructions SSE also brings, so
    // either bit is enough.
    case 22: return Bit(std_bits, 25) | Bit(ext_bits, 22);
    case 23: return Bit(std_bits, 23);
    case 24: return Bit(std_bits, 24);
    case 25: return Bit(ext_bits, 30);
    case 26: return Bit(ext_bits, 31);
    case 27: return Bit(ext_bits, 22);
    case 28: return Bit(std_bits, 25);
    // Reports the processor's bit alone; 29 and 30 also require that the operating system runs
    // SSE.
    case 29: return Bit(std_bits, 25) && r.os_runs_sse ? 1 : 0;
    case 30: return Bit(std_bits, 26) && r.os_runs_sse ? 1 : 0;
    default: return 0;
  }
}

int I3D_cpu_query() {
  EnsureQueried();
  return gRecord.query_state;
}

uint32_t I3D_get_cpu_caps(uint32_t selector) {
  EnsureQueried();
  return I3D_cpu_caps(gRecord, selector);
}

const I3D_cpu_record& I3D_get_cpu_record() {
  EnsureQueried();
  return gRecord;
}

void I3D_get_cpu_features(uint8_t* mmx, uint8_t* amd3dnow, uint8_t* sse, uint8_t* sse2, uint8_t* cmov) {
  const I3D_cpu_flags f = I3D_cpu_flags_of(I3D_get_cpu_record());
  *mmx = f.mmx;
  *amd3dnow = f.amd3dnow;
  *sse = f.sse;
  *sse2 = f.sse2;
  *cmov = f.cmov;
}

void I3D_set_cpu_record(const I3D_cpu_record& record) {
  gRecord = record;
  // With a state of 0, EnsureQueried would replace the given record with the host's at the next
  // getter. A state of -1 is kept, so a processor without CPUID can be imitated.
  if (gRecord.query_state == 0) gRecord.query_state = 1;
}

// Puts the state back to 0, so the next getter queries the host again.
void I3D_reset_cpu_record() { gRecord = I3D_cpu_record{}; }

I3D_cpu_flags I3D_cpu_flags_of(const I3D_cpu_record& record) {
  I3D_cpu_flags f;
  // Going through the selectors applies the operating system condition to SSE and SSE2, and leaves
  // the flags false for a record that was never filled.
  f.mmx = I3D_cpu_caps(record, 23) != 0;
  f.amd3dnow = I3D_cpu_caps(record, 26) != 0;
  f.sse = I3D_cpu_caps(record, 29) != 0;
  f.sse2 = I3D_cpu_caps(record, 30) != 0;
  f.cmov = I3D_cpu_caps(record, 19) != 0;
  return f;
}
