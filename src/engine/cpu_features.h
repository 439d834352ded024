#pragma once
// What the processor can execute, from the CPUID instruction. The raw record
// is read once and kept; the engine reduces it to five flags that choose its
// kernel families.

#include <cstdint>

struct I3D_cpu_record {
  char vendor[13] = {};     // leaf 0: EBX, EDX, ECX
  char brand[49] = {};      // extended leaves 0x80000002..0x80000004
  uint32_t signature = 0;   // leaf 1 EAX: stepping 0-3, model 4-7, family 8-11
  uint32_t standard_features = 0;  // leaf 1 EDX
  uint32_t extended_features = 0;  // extended leaf 0x80000001 EDX
  uint32_t cache5[4] = {};  // extended leaf 0x80000005 EAX, EBX, ECX, EDX
  uint32_t cache6[4] = {};  // extended leaf 0x80000006 EAX, EBX, ECX, EDX
  bool os_runs_sse = false; // the SSE instruction test, run when standard bit 25 is set
  int32_t query_state = 0;  // 0 before the query, -1 without CPUID, else the query's result
};

// Where the identification comes from; tests play other processors through it.
class I3D_cpu_probe {
 public:
  virtual ~I3D_cpu_probe() = default;
  virtual bool HasCpuid() const = 0;
  // regs receives EAX, EBX, ECX, EDX of the leaf.
  virtual void Cpuid(uint32_t leaf, uint32_t regs[4]) const = 0;
  // Executes one SSE instruction that changes nothing; false when the
  // operating system does not run SSE code.
  virtual bool OsRunsSse() const = 0;
};

const I3D_cpu_probe& I3D_host_cpu_probe();

// Fills record from probe; returns -1 without CPUID, else 1.
int I3D_cpu_query(I3D_cpu_record& record, const I3D_cpu_probe& probe);
// The answer to one numbered question about record; 0 for unknown selectors.
uint32_t I3D_cpu_caps(const I3D_cpu_record& record, uint32_t selector);

// The process-wide record, queried from the host on the first call.
int I3D_cpu_query();
uint32_t I3D_get_cpu_caps(uint32_t selector);
const I3D_cpu_record& I3D_get_cpu_record();
// Each receives 1 when its selector (23, 26, 29, 30, 19) answers non-zero, else 0.
void I3D_get_cpu_features(uint8_t* mmx, uint8_t* amd3dnow, uint8_t* sse, uint8_t* sse2, uint8_t* cmov);

// Test hooks: play a processor for the whole process, and go back to the host.
void I3D_set_cpu_record(const I3D_cpu_record& record);
void I3D_reset_cpu_record();

// The engine's five processor flags, each 0 or 1; written once when the
// device properties are gathered.
struct I3D_cpu_flags {
  uint8_t mmx = 0;
  uint8_t amd3dnow = 0;
  uint8_t sse = 0;
  uint8_t sse2 = 0;
  uint8_t cmov = 0;
};
extern I3D_cpu_flags gI3DCpuFlags;

I3D_cpu_flags I3D_cpu_flags_of(const I3D_cpu_record& record);
