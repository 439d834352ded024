#pragma once
// Byte layout of animation instances and models. Both live in the scene image
// as the exporter wrote them (references are image offsets); the game writes
// times, sequences and inputs into the instance, the engine its bone
// matrices. Offsets inside a model are counted from the model's start.
#include <cstddef>
#include <cstdint>

// Instance.
constexpr size_t kInstanceSequenceA = 24;
constexpr size_t kInstanceTimeA = 28;
constexpr size_t kInstanceSequenceB = 32;
constexpr size_t kInstanceTimeB = 36;
constexpr size_t kInstanceBlendWeight = 44;
constexpr size_t kInstanceMeshTicks = 48;
constexpr size_t kInstanceInputs = 56;  // 16 bytes
constexpr size_t kInstanceBlendInput = 74;
constexpr size_t kInstanceModel = 76;
constexpr size_t kInstanceVariant = 80;
constexpr size_t kInstanceExtraKeys = 88;  // block e (from 1) at 88 + 4e
constexpr size_t kInstanceControllerValues = 220;
constexpr size_t kInstanceBonesComputed = 284;
constexpr size_t kInstanceTransform = 288;  // 3 x 3 rows, then translation
constexpr size_t kInstanceBoneMatrices = 384;
constexpr size_t kBoneMatrixBytes = 48;

constexpr uint32_t kMaxBones = 128;
constexpr uint32_t kInputBytes = 16;
// The controller values end where the bones-computed flag begins.
constexpr uint32_t kMaxControllers = (kInstanceBonesComputed - kInstanceControllerValues) / 4;
// Extra key blocks end where the controller values begin.
constexpr uint32_t kMaxExtraKeyBlocks = (kInstanceControllerValues - kInstanceExtraKeys) / 4 - 1;

// Model header.
constexpr size_t kModelBoneCount = 140;
constexpr size_t kModelBones = 144;
constexpr size_t kModelControllerCount = 148;
constexpr size_t kModelControllers = 152;
constexpr size_t kModelBoxCount = 156;
constexpr size_t kModelBoxes = 160;
constexpr size_t kModelSequenceCount = 164;
constexpr size_t kModelSequences = 168;
constexpr size_t kModelKeyAreaRecord = 176;
constexpr size_t kKeyAreaRecordOffset = 100;  // in the key-area record
constexpr size_t kModelSlotCount = 204;
constexpr size_t kModelSlots = 208;
constexpr size_t kModelHeader = 212;

// Bone record; channel i = 0, 1, 2 for x, y, z.
constexpr size_t kBoneSize = 112;
constexpr size_t kBoneParent = 32;
constexpr size_t kBonePositionController = 40;
constexpr size_t kBoneRotationController = 52;
constexpr size_t kBonePositionBase = 64;
constexpr size_t kBoneRotationBase = 76;
constexpr size_t kBonePositionScale = 88;
constexpr size_t kBoneRotationScale = 100;

// Sequence record.
constexpr size_t kSequenceSize = 176;
constexpr size_t kSequenceRootLock = 68;
constexpr size_t kSequenceLockedBone = 72;
constexpr size_t kSequenceBox = 96;  // min x, y, z, max x, y, z; z up
constexpr size_t kSequenceKeys = 124;
constexpr size_t kSequenceExtraBlock = 156;

// Controller record.
constexpr size_t kControllerSize = 24;
constexpr size_t kControllerFlags = 4;
constexpr size_t kControllerMinimum = 8;
constexpr size_t kControllerMaximum = 12;
constexpr size_t kControllerInput = 20;
constexpr uint32_t kControllerAngleSteps = 0x8000;
constexpr uint32_t kControllerKindMask = 0x7FFF;  // the low 15 bits: the kind

// Bone box record.
constexpr size_t kBoneBoxSize = 32;
constexpr size_t kBoneBoxBone = 0;
constexpr size_t kBoneBoxMinimum = 8;
constexpr size_t kBoneBoxMaximum = 20;

// Mesh slot and variant records.
constexpr size_t kSlotSize = 76;
constexpr size_t kSlotVariantCount = 64;
constexpr size_t kSlotTicksPerVariant = 68;
constexpr size_t kSlotVariants = 72;
constexpr size_t kVariantSize = 112;
constexpr size_t kVariantMesh = 88;

// Key data: one record per bone of six 16-bit chain offsets, each counted
// from that record's start; a run is {u8 keys, u8 frames, keys x s16}.
constexpr size_t kKeyRecordSize = 12;
