// The binary boundary of the real module, reached as a host reaches it: the
// dynamic symbol table, K5DLLFunc and its messages, the virtual
// operations of a TTRI by slot number, reference counting and the
// host calls an object makes.
#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "support/boundary_elf.h"
#include "support/boundary_fresh.h"
#include "support/boundary_host.h"
#include "support/boundary_raw.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Where this is not defined, the #if in ReferenceCounting takes the name as 0 and leaves out the
// check that the object was freed.
#define POLYTESS_HAVE_ASAN 1
#endif

namespace {

using polytess::host::HostApi;
using polytess::host::HostPool;
using polytess::host::Module;
using polytess::host::Tesselator;
using polytess::testing::FreshModule;
using polytess::testing::host_calls;
using polytess::testing::HostCalls;
using polytess::testing::kTestLanguage;
using polytess::testing::ModuleTest;
namespace raw = polytess::testing::raw;

// One contour of four corners, counter-clockwise. The 0 passed after kQuad in the calls below is
// the number of contours beyond the first, so the square has no holes.
const _point2d kSquare[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const unsigned int kQuad[] = {4};

// Callers cast a HostApi to k5_HOST* first: the conversion to void* forgets the type, and a base
// class need not start at the address of the whole object.
intptr_t as_arg(const void* p) { return reinterpret_cast<intptr_t>(p); }

// ---------------------------------------------------------------------------
// 1. Exports

TEST(Exports, OnlyK5DLLFuncIsDefinedInTheDynamicSymbolTable) {
  // Read from the module's file, this shows exports nobody thought to ask for; the next test can
  // ask the loader just about names it knows.
  const auto symbols = polytess::testing::read_dynsym(POLYTESS_MODULE_PATH);
  bool have_entry = false;
  for (const auto& s : symbols) {
    if (!s.defined) continue;  // imports are fine
    if (s.bind == STB_LOCAL) continue;  // not visible to the loader's lookup
    if (s.name == "K5DLLFunc") {
      have_entry = true;
      EXPECT_EQ(s.type, unsigned{STT_FUNC});
      EXPECT_EQ(s.bind, unsigned{STB_GLOBAL});
      EXPECT_EQ(s.visibility, unsigned{STV_DEFAULT});
      continue;
    }
    // ADD_FAILURE lets the loop go on, so one run lists all surplus exports.
    ADD_FAILURE() << "the module exports " << s.name << " (bind " << s.bind << ", type " << s.type
                  << ")";
  }
  // Without this check, an empty symbol table would pass the loop above.
  EXPECT_TRUE(have_entry) << "K5DLLFunc is not exported under its undecorated name";
}

TEST(Exports, TheLoaderFindsNoModuleInternals) {
  void* handle = dlopen(POLYTESS_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  // Shows that lookups through this handle work, so the null results below mean hidden names
  // rather than a broken handle.
  EXPECT_NE(dlsym(handle, "K5DLLFunc"), nullptr);
  // These are the module's globals, the virtual table and type information of TTRI, and two
  // functions under their mangled names. A name that no longer exists gives null as well, so the
  // list must follow renames in the module.
  for (const char* name : {"api", "hInstance", "k5_language", "_ZTV4TTRI", "_ZTI4TTRI",
                           "_ZTS4TTRI", "_Z15k5_names_equalPKcS0_m", "_ZN4TTRI9TesselateEPK8_point2dPKjjPjPP11k5_TRIANGLE"}) {
    EXPECT_EQ(dlsym(handle, name), nullptr) << name << " is visible";
  }
  dlclose(handle);
}

// ---------------------------------------------------------------------------
// 2. K5DLLFunc

TEST(EntryFresh, FirstInitReturns5AsksLanguageAndRegistersOnce) {
  FreshModule fresh(POLYTESS_MODULE_PATH);
  HostApi host;
  host.language = kTestLanguage;
  // A made-up address that is compared and not dereferenced, so any distinctive value will do.
  void* const instance = reinterpret_cast<void*>(uintptr_t{0xabc0de});
  EXPECT_EQ(fresh.send(MSG_INIT, as_arg(static_cast<k5_HOST*>(&host)), as_arg(instance)), 5);
  EXPECT_EQ(host.get_language_calls, 1u);
  EXPECT_EQ(host.last_language_instance, instance);
  // Texts and pools are not fetched ahead of need: the host is asked for a text at
  // MSG_LOCAL_STRING and for a pool at the first Tesselate.
  EXPECT_EQ(host.get_string_calls, 0u);
  EXPECT_EQ(host.create_pool_calls, 0u);
  const auto regs = host.registrations();
  ASSERT_EQ(regs.size(), 1u);
  EXPECT_EQ(regs[0].instance, instance);
  EXPECT_EQ(regs[0].name, "polygon_tesselator");
  EXPECT_EQ(regs[0].flags, 0);
  EXPECT_EQ(regs[0].description, L"Polygon tesselation extension");
}

// Before MSG_INIT: the messages that need no initialisation answer; the
// local string (left to the implementer) is empty; a Tesselate has no host
// to ask for a pool and gives -12 (the module's choice).
TEST(EntryFresh, BeforeInit) {
  FreshModule fresh(POLYTESS_MODULE_PATH);
  EXPECT_EQ(fresh.send(MSG_VERSION_NUMBER), 145);
  wchar_t buffer[8];
  std::wmemset(buffer, L'#', 8);
  EXPECT_EQ(fresh.send(MSG_VERSION_STRING, as_arg(buffer), 0, 8), 1);
  EXPECT_EQ(std::wstring(buffer), L"9.0.0");
  std::wmemset(buffer, L'#', 8);
  // The capacity is half the buffer: the first four places must become zeros although there is no
  // text, and the last four must keep their '#'.
  EXPECT_EQ(fresh.send(MSG_LOCAL_STRING, as_arg(buffer), 0, 4), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buffer[i], L'\0') << i;
  for (int i = 4; i < 8; ++i) EXPECT_EQ(buffer[i], L'#') << i;

  void* object = reinterpret_cast<void*>(fresh.send(MSG_CREATE, as_arg("polygon_tesselator")));
  ASSERT_NE(object, nullptr);
  unsigned int count = 77;
  // Like the 77 in count, a value the call could not produce by chance. Both must survive, since a
  // failed Tesselate leaves its outputs as they were.
  auto* const kSentinel = reinterpret_cast<k5_TRIANGLE*>(uintptr_t{0x5eed});
  k5_TRIANGLE* head = kSentinel;
  EXPECT_EQ(raw::tesselate(object, kSquare, kQuad, 0, &count, &head), K5_OUT_OF_MEMORY);
  EXPECT_EQ(count, 77u);
  EXPECT_EQ(head, kSentinel);
  EXPECT_EQ(raw::release(object), 0);
}

// Tests that need the module after the loader's MSG_INIT; those that need it before use
// FreshModule under EntryFresh.
class Entry : public ModuleTest {};

// A second MSG_INIT is not filtered out: the language is asked for again and the registration
// repeated, so both counts go from 1 to 2 and the two records must be equal.
TEST_F(Entry, InitAgainReturns5AndRegistersAgain) {
  ASSERT_EQ(host().registrations().size(), 1u);  // the loader's MSG_INIT
  void* const instance = module().handle();
  EXPECT_EQ(host().last_language_instance, instance);
  EXPECT_EQ(send(MSG_INIT, as_arg(static_cast<k5_HOST*>(&host())), as_arg(instance)), 5);
  EXPECT_EQ(host().get_language_calls, 2u);
  EXPECT_EQ(host().register_calls, 2u);
  const auto regs = host().registrations();
  ASSERT_EQ(regs.size(), 2u);
  for (const auto& r : regs) {
    EXPECT_EQ(r.instance, instance);
    EXPECT_EQ(r.name, "polygon_tesselator");
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.description, L"Polygon tesselation extension");
  }
}

// A repeated MSG_INIT overwrites all three globals: later messages and
// objects use the new host, its language and nothing of the old one.
TEST_F(Entry, InitWithAnotherHostReplacesTheGlobals) {
  HostApi other;
  other.language = reinterpret_cast<k5_HANDLE>(uintptr_t{0x777});
  other.local_text = L"other";
  void* const instance = reinterpret_cast<void*>(uintptr_t{0x4242});
  EXPECT_EQ(send(MSG_INIT, as_arg(static_cast<k5_HOST*>(&other)), as_arg(instance)), 5);
  EXPECT_EQ(other.last_language_instance, instance);
  ASSERT_EQ(other.registrations().size(), 1u);
  EXPECT_EQ(other.registrations()[0].instance, instance);
  // Fetching the text is what shows the switch: it must come from the new host, in the new host's
  // language, while the old host's count stays at 0.
  EXPECT_EQ(module().local_string(), L"other");
  EXPECT_EQ(other.get_string_calls, 1u);
  EXPECT_EQ(other.last_string_language, other.language);
  EXPECT_EQ(host().get_string_calls, 0u);
  {
    void* object = create();
    ASSERT_NE(object, nullptr);
    unsigned int count = 0;
    k5_TRIANGLE* head = nullptr;
    EXPECT_EQ(raw::tesselate(object, kSquare, kQuad, 0, &count, &head), K5_OK);
    // The object was created after the switch, so its pool has to come from the new host. It is
    // released within this block, while `other` still exists to take the pool back.
    EXPECT_EQ(other.create_pool_calls, 1u);
    EXPECT_EQ(host().create_pool_calls, 0u);
    EXPECT_EQ(raw::release(object), 0);
    EXPECT_EQ(other.pools_destroyed, 1u);
  }
  // Back to the fixture's host before `other` goes.
  EXPECT_EQ(send(MSG_INIT, as_arg(static_cast<k5_HOST*>(&host())), as_arg(module().handle())), 5);
}

TEST_F(Entry, VersionNumberIs145WhateverTheArguments) {
  // A snapshot of the host's call counts. Comparing it again at the end shows that answering the
  // message involved no counted host call.
  const HostCalls before = host_calls(host());
  struct Args {
    intptr_t p1, p2;
    uintptr_t p3;
  };
  int dummy = 0;
  // The rows run from all zeros to the extremes of the type. One passes a real address, and dummy
  // must still be 0 afterwards, so the message does not treat its first argument as a buffer.
  for (const Args& a : {Args{0, 0, 0}, Args{-1, -1, ~uintptr_t{0}}, Args{as_arg(&dummy), 5, 7},
                        Args{INTPTR_MIN, INTPTR_MAX, 1}}) {
    EXPECT_EQ(send(MSG_VERSION_NUMBER, a.p1, a.p2, a.p3), 145);
  }
  EXPECT_EQ(dummy, 0);
  EXPECT_EQ(host_calls(host()), before);
}

// The places written for each capacity, checked against a sentinel-filled
// buffer: nothing at or beyond n changes.
struct CopyCase {
  // 0 stands for no stated limit: the whole text and its zero are written, so `expected` then
  // holds more places than the capacity says.
  uintptr_t capacity;
  std::vector<wchar_t> expected;  // the places the call must leave; the rest stays sentinel
};

// No text in these tests contains this value, so a place that still holds it was not written.
constexpr wchar_t kSentinelChar = static_cast<wchar_t>(0x5a5a5a);
// Larger than the capacities in the copy cases, which leaves places behind the promised ones to
// watch. check_copy reads this many places, so a buffer handed to it must have them.
constexpr size_t kBuf = 32;

// Compares all 32 places: first those in `expected`, then the sentinel up to the end. An empty
// `expected` therefore demands an untouched buffer, which is how the tests of unknown messages use
// it. The capacity serves just to label a failure.
void check_copy(const char* what, const std::vector<wchar_t>& buffer, const CopyCase& c) {
  SCOPED_TRACE(std::string(what) + " capacity " + std::to_string(c.capacity));
  for (size_t i = 0; i < kBuf; ++i) {
    const wchar_t want = i < c.expected.size() ? c.expected[i] : kSentinelChar;
    // Compared as integers so that a failure prints numbers, not characters that may be
    // unprintable.
    EXPECT_EQ(static_cast<uint32_t>(buffer[i]), static_cast<uint32_t>(want)) << "place " << i;
  }
}

TEST_F(Entry, VersionStringCapacities) {
  // The text needs 6 places. Capacity 4 leaves room for three characters and a zero, capacity 1
  // for the zero alone, and capacity 9 is filled to its end with four zeros.
  const std::vector<CopyCase> cases = {
      {6, {L'9', L'.', L'0', L'.', L'0', 0}},
      {5, {L'9', L'.', L'0', L'.', 0}},
      {4, {L'9', L'.', L'0', 0}},
      {2, {L'9', 0}},
      {1, {0}},
      {0, {L'9', L'.', L'0', L'.', L'0', 0}},
      {9, {L'9', L'.', L'0', L'.', L'0', 0, 0, 0, 0}},  // zeros up to n - 1
  };
  const HostCalls before = host_calls(host());
  for (const CopyCase& c : cases) {
    // A new buffer for each case, since text left by the case before could pass for a correct
    // copy.
    std::vector<wchar_t> buffer(kBuf, kSentinelChar);
    EXPECT_EQ(send(MSG_VERSION_STRING, as_arg(buffer.data()), 0, c.capacity), 1);
    check_copy("version string", buffer, c);
  }
  // The version text is the module's own, so the host must not be asked for it.
  EXPECT_EQ(host_calls(host()), before);
}

TEST_F(Entry, LocalStringCopiesText2OfTheHostsLanguage) {
  host().local_text = L"Tess";
  const std::vector<CopyCase> cases = {
      {5, {L'T', L'e', L's', L's', 0}},
      {3, {L'T', L'e', 0}},
      {1, {0}},
      {0, {L'T', L'e', L's', L's', 0}},
      {8, {L'T', L'e', L's', L's', 0, 0, 0, 0}},
  };
  uint64_t calls = host().get_string_calls;
  for (const CopyCase& c : cases) {
    std::vector<wchar_t> buffer(kBuf, kSentinelChar);
    // Cleared before the message, or the values left by the case before would satisfy the checks
    // below even if the host were not asked.
    host().last_string_language = nullptr;
    host().last_string_number = 0;
    EXPECT_EQ(send(MSG_LOCAL_STRING, as_arg(buffer.data()), 0, c.capacity), 1);
    check_copy("local string", buffer, c);
    EXPECT_EQ(host().get_string_calls, ++calls);  // asked anew every call
    EXPECT_EQ(host().last_string_language, kTestLanguage);
    EXPECT_EQ(host().last_string_number, 2);
  }
}

TEST_F(Entry, LocalStringIsFetchedAnewAndCopiedAtOnce) {
  // An array rather than a literal, because the test rewrites it in place. The host's pointer
  // stays the same while the text changes, so a module that remembered either the text or its
  // address would give the old answer.
  wchar_t text[] = L"first";
  host().local_text = text;
  EXPECT_EQ(module().local_string(), L"first");
  std::wcscpy(text, L"again");
  EXPECT_EQ(module().local_string(), L"again");
  host().local_text = L"third text";
  std::vector<wchar_t> buffer(kBuf, kSentinelChar);
  EXPECT_EQ(send(MSG_LOCAL_STRING, as_arg(buffer.data()), 0, 20), 1);
  host().local_text = L"changed";  // the copy does not follow the host's text
  EXPECT_EQ(std::wstring(buffer.data()), L"third text");
  // Two calls of local_string and one direct message. Changing the host's text afterwards causes
  // no further request.
  EXPECT_EQ(host().get_string_calls, 3u);
}

TEST_F(Entry, LocalStringWithoutHostTextIsEmpty) {
  // A host that has no text for the number counts as one with an empty text, and the message still
  // answers 1.
  host().local_text = nullptr;
  for (uintptr_t capacity : {uintptr_t{0}, uintptr_t{1}, uintptr_t{4}}) {
    std::vector<wchar_t> buffer(kBuf, kSentinelChar);
    EXPECT_EQ(send(MSG_LOCAL_STRING, as_arg(buffer.data()), 0, capacity), 1);
    // Capacity 0 writes the empty text's single zero; capacity 4 writes four zeros.
    const size_t zeros = capacity == 0 ? 1 : capacity;
    check_copy("no host text", buffer, {capacity, std::vector<wchar_t>(zeros, 0)});
  }
  EXPECT_EQ(host().get_string_calls, 3u);
}

struct NameCase {
  const char* name;
  bool creates;
};

TEST_F(Entry, CreateByName) {
  // 318 characters that begin with the full interface name, so a comparison that stopped after 18
  // would accept it. The string must outlive `cases`, which holds a bare pointer into it.
  const std::string long_name = "polygon_tesselator" + std::string(300, 'x');
  const std::vector<NameCase> cases = {
      {"polygon_tesselator", true},
      {"POLYGON_TESSELATOR", true},
      {"Polygon_Tesselator", true},
      {"pOlYgOn_tEsSeLaToR", true},
      {"polygon_tesselatorx", false},
      {"polygon_tesselator ", false},
      {"polygon_tesselato", false},
      {"polygon", false},
      {"", false},
      {"k5_extension", false},
      {"polygon-tesselator", false},
      {"polygon\x7ftesselator", false},  // '_' is no letter: no case folding by bit 5
      {long_name.c_str(), false},
      {nullptr, false},
  };
  const HostCalls before = host_calls(host());
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    void* object = create(c.name);
    if (!c.creates) {
      EXPECT_EQ(object, nullptr);
      continue;
    }
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(raw::interface_name(object), "polygon_tesselator");
    // A new object belongs to its creator with one reference, so the single Release below destroys
    // it.
    EXPECT_EQ(raw::refcount(object), 1);
    EXPECT_EQ(raw::reserved(object), nullptr);
    EXPECT_EQ(raw::release(object), 0);
  }
  EXPECT_EQ(host_calls(host()), before);  // creation makes no host call
}

TEST_F(Entry, MessagesEqualInTheLow32BitsOnlyGiveZero) {
  const HostCalls before = host_calls(host());
  // The snapshot is backed by the length of the registration list, which would grow if a variant
  // passed for MSG_INIT.
  const size_t registered = host().registrations().size();
  const intptr_t high = intptr_t{1} << 32;
  for (intptr_t m : {MSG_INIT, MSG_VERSION_NUMBER, MSG_VERSION_STRING, MSG_LOCAL_STRING, MSG_CREATE}) {
    // Three ways to change the upper half alone: adding 2 to the power 32, setting the top bit,
    // and subtracting 2 to the power 32. A module that cut the message to 32 bits would take all
    // three for the listed one.
    for (intptr_t variant : {m + high, m | INTPTR_MIN, m - high}) {
      SCOPED_TRACE(std::to_string(variant));
      std::vector<wchar_t> buffer(kBuf, kSentinelChar);
      intptr_t p1 = as_arg(buffer.data());
      // The variants get arguments the real message could use, so a mistaken match would have a
      // visible effect: a registration, an object, or text in the buffer.
      if (m == MSG_INIT) p1 = as_arg(static_cast<k5_HOST*>(&host()));
      if (m == MSG_CREATE) p1 = as_arg("polygon_tesselator");
      EXPECT_EQ(send(variant, p1, 0, kBuf), 0);
      // For the two messages left out, p1 does not point to the buffer, so its state would say
      // nothing.
      if (m != MSG_INIT && m != MSG_CREATE) check_copy("untouched", buffer, {kBuf, {}});
    }
  }
  EXPECT_EQ(host_calls(host()), before);
  EXPECT_EQ(host().registrations().size(), registered);
}

TEST_F(Entry, UnknownMessagesGiveZero) {
  const HostCalls before = host_calls(host());
  for (intptr_t m : {intptr_t{0}, intptr_t{1}, intptr_t{-1}, intptr_t{0x1000}, intptr_t{0x1002},
                     intptr_t{0x1011}, intptr_t{0x1022}, intptr_t{0x10001}, intptr_t{0x10003},
                     intptr_t{0x2001}, intptr_t{0x100}, INTPTR_MAX, INTPTR_MIN}) {
    std::vector<wchar_t> buffer(kBuf, kSentinelChar);
    // Both pointer arguments lead to the same buffer, so a write through either one disturbs the
    // sentinels.
    EXPECT_EQ(send(m, as_arg(buffer.data()), as_arg(buffer.data()), kBuf), 0) << m;
    check_copy("unknown message", buffer, {kBuf, {}});
  }
  EXPECT_EQ(host_calls(host()), before);
}

// ---------------------------------------------------------------------------
// 3. The virtual operations by slot number, and the run-time type information

class RawObject : public ModuleTest {};

// The slots are called in numeric order except slot 0, which comes last because it destroys the
// object the others need.
TEST_F(RawObject, EverySlotByNumber) {
  void* object = create();
  ASSERT_NE(object, nullptr);
  // 1 AddRef, 2 Release
  EXPECT_EQ(raw::add_ref(object), 2);
  EXPECT_EQ(raw::release(object), 1);
  // 3 GetInterfaceName, 4 GetInterfaceVersion
  EXPECT_STREQ(raw::interface_name(object), "polygon_tesselator");
  // The same address comes back on both calls, so the name is not a new copy that the caller would
  // have to free.
  EXPECT_EQ(raw::interface_name(object), raw::interface_name(object));
  EXPECT_EQ(raw::interface_version(object), 1);
  // 5 IsTypeOf
  for (const char* yes : {"k5_extension", "K5_EXTENSION", "K5_Extension", "k5_eXtEnSiOn"}) {
    EXPECT_TRUE(raw::is_type_of(object, yes)) << yes;
  }
  // The object's own interface name is refused too: just "k5_extension" is accepted, in any case.
  // The literal with \x7f is split in two because a hex escape takes all hex digits that follow,
  // and the 'e' of "extension" is one.
  for (const char* no : {"polygon_tesselator", "POLYGON_TESSELATOR", "k5_interface", "k5_tesselator",
                         "k5_extensio", "k5_extensions", "k5_extension ", "", "k5\x7f" "extension",
                         static_cast<const char*>(nullptr)}) {
    EXPECT_FALSE(raw::is_type_of(object, no)) << (no ? no : "(null)");
  }
  // 6 SetParam, 7 GetParam
  int value = 3;
  for (k5_VALUETYPE v : {k5_VALUETYPE{nullptr}, k5_VALUETYPE{&value}}) {
    EXPECT_EQ(raw::set_param(object, 0, 0, v), 0);
    EXPECT_EQ(raw::set_param(object, -1, ~0ul, v), 0);
    EXPECT_EQ(raw::get_param(object, 0, 0, v), 0);
    EXPECT_EQ(raw::get_param(object, 12, 99, v), 0);
  }
  // SetParam and GetParam were both given the address of this variable, and its old value shows
  // that neither wrote through it.
  EXPECT_EQ(value, 3);
  // 8 QueryInfo, 9 Invoke
  EXPECT_EQ(raw::query_info(object, nullptr, 0), K5_NOT_SUPPORTED);
  EXPECT_EQ(raw::query_info(object, nullptr, ~0u), K5_NOT_SUPPORTED);
  EXPECT_EQ(raw::invoke(object, 0, nullptr, nullptr), K5_NOT_SUPPORTED);
  EXPECT_EQ(raw::invoke(object, -1, nullptr, nullptr), K5_NOT_SUPPORTED);
  // 10 Tesselate: the square, read by record offsets
  unsigned int count = 0;
  k5_TRIANGLE* head = nullptr;
  EXPECT_EQ(raw::tesselate(object, kSquare, kQuad, 0, &count, &head), K5_OK);
  EXPECT_EQ(count, 2u);
  // Read before DeleteThis gives back the pool. The two triangles share the side from 0 to 2, and
  // the checks below fix their order in the list as well as their corners.
  const auto list = raw::read_list(head);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ((std::vector<int>{list[0].a, list[0].b, list[0].c}), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ((std::vector<int>{list[1].a, list[1].b, list[1].c}), (std::vector<int>{0, 1, 2}));
  // 0 DeleteThis, called directly: destroys the object and gives back its pool
  EXPECT_EQ(host().pools_destroyed, 0u);
  // Takes no notice of the reference count, which is still 1 here. The object is gone afterwards,
  // so there must be no Release.
  raw::delete_this(object);
  EXPECT_EQ(host().pools_destroyed, 1u);
  EXPECT_EQ(host().create_pool_calls, 1u);
}

// A pool is taken at the first Tesselate, not at creation, so an object destroyed before that has
// nothing to give back.
TEST_F(RawObject, DeleteThisWithoutPoolMakesNoHostCall) {
  const HostCalls before = host_calls(host());
  void* object = create();
  ASSERT_NE(object, nullptr);
  raw::delete_this(object);
  EXPECT_EQ(host_calls(host()), before);
}

TEST_F(RawObject, TypeInformationOfTheVirtualTable) {
  void* object = create();
  ASSERT_NE(object, nullptr);
  // An offset of 0 says that the object pointer is the start of the whole object, as single
  // inheritance gives.
  EXPECT_EQ(raw::vtable_offset_to_top(object), 0);
  const std::type_info* type = raw::vtable_type(object);
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->name(), "4TTRI");
  // The tree, single inheritance throughout: TTRI, k5_TESSELATOR, k5_EXTENSION, k5_interface.
  const char* const chain[] = {"4TTRI", "13k5_TESSELATOR", "12k5_EXTENSION", "12k5_interface"};
  const std::type_info* at = type;
  // Climbs from the most derived class to the root through __base_type. The names are the mangled
  // ones, a length and then the name: "13k5_TESSELATOR" is the 13 characters of k5_TESSELATOR.
  for (size_t i = 0; i < std::size(chain); ++i) {
    ASSERT_NE(at, nullptr);
    EXPECT_STREQ(at->name(), chain[i]);
    // The C++ ABI uses __si_class_type_info for a class with one public, non-virtual base, so a
    // second base or a virtual one would make this cast give null.
    const auto* si = dynamic_cast<const abi::__si_class_type_info*>(at);
    if (i + 1 < std::size(chain)) {
      ASSERT_NE(si, nullptr) << chain[i] << " is not singly derived";
      at = si->__base_type;
    } else {
      // Needed beside the check below: __si_class_type_info derives from __class_type_info, so the
      // second cast alone would accept a root that had a base.
      EXPECT_EQ(si, nullptr) << "k5_interface has a base";
      EXPECT_NE(dynamic_cast<const abi::__class_type_info*>(at), nullptr);
    }
  }
  EXPECT_EQ(raw::release(object), 0);
}

// ---------------------------------------------------------------------------
// 4. Reference counting

TEST_F(RawObject, ReferenceCounting) {
  void* object = create();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(raw::refcount(object), 1);
  unsigned int count = 0;
  k5_TRIANGLE* head = nullptr;
  // The pool makes the end of the object visible from outside: pools_destroyed must stay 0 while a
  // reference remains and become 1 at the last Release.
  ASSERT_EQ(raw::tesselate(object, kSquare, kQuad, 0, &count, &head), K5_OK);  // takes a pool
  EXPECT_EQ(raw::refcount(object), 1);
  EXPECT_EQ(raw::add_ref(object), 2);
  EXPECT_EQ(raw::refcount(object), 2);
  EXPECT_EQ(raw::add_ref(object), 3);
  EXPECT_EQ(raw::release(object), 2);
  EXPECT_EQ(raw::release(object), 1);
  EXPECT_EQ(raw::refcount(object), 1);
  EXPECT_EQ(host().pools_destroyed, 0u);
  EXPECT_EQ(raw::release(object), 0);
  EXPECT_EQ(host().pools_destroyed, 1u);
#if POLYTESS_HAVE_ASAN
  // Asks the sanitizer about the address without reading the object, which no longer exists. Freed
  // memory is marked as poisoned.
  EXPECT_TRUE(__asan_address_is_poisoned(object)) << "the last Release did not free the object";
#endif
}

// The count belongs to the object, not to the module: destroying b leaves a at 2, and a then needs
// two releases of its own.
TEST_F(RawObject, ObjectsCountIndependently) {
  void* a = create();
  void* b = create();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(raw::add_ref(a), 2);
  EXPECT_EQ(raw::refcount(b), 1);
  EXPECT_EQ(raw::release(b), 0);
  EXPECT_EQ(raw::refcount(a), 2);
  EXPECT_EQ(raw::release(a), 1);
  EXPECT_EQ(raw::release(a), 0);
}

// ---------------------------------------------------------------------------
// 5. Host calls of an object

class HostCallsTest : public ModuleTest {};

TEST_F(HostCallsTest, CreatedAndReleasedWithoutTesselateMakesNoHostCall) {
  const HostCalls before = host_calls(host());
  void* object = create();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(raw::add_ref(object), 2);
  EXPECT_EQ(raw::release(object), 1);
  EXPECT_EQ(raw::release(object), 0);
  EXPECT_EQ(host_calls(host()), before);
}

TEST_F(HostCallsTest, TwoCallsCreateOnceResetOnceReleaseOnce) {
  {
    // The inner scope ends the Tesselator, and with it the object's last reference, before the
    // final checks, so the pool's return can be counted.
    Tesselator tess(module());
    EXPECT_EQ(tess.tesselate(kSquare, kQuad).code, K5_OK);
    EXPECT_EQ(host().create_pool_calls, 1u);
    EXPECT_EQ(host().last_pool_size, 65535u);
    HostPool* pool = tess.pool();
    ASSERT_NE(pool, nullptr);
    // The first call works in a newly made pool and needs no reset. The second finds the same pool
    // and resets it once instead of asking the host for another.
    EXPECT_EQ(pool->stats().resets, 0u);
    EXPECT_EQ(tess.tesselate(kSquare, kQuad).code, K5_OK);
    EXPECT_EQ(host().create_pool_calls, 1u);
    EXPECT_EQ(tess.pool(), pool);
    EXPECT_EQ(pool->stats().resets, 1u);
    EXPECT_EQ(host().pools_destroyed, 0u);
  }
  EXPECT_EQ(host().pools_destroyed, 1u);
  EXPECT_EQ(host().create_pool_calls, 1u);
}

TEST_F(HostCallsTest, RefusedPoolGivesMinus12AndIsAskedForAgain) {
  {
    Tesselator tess(module());
    host().refuse_pools = true;
    unsigned int count = 55;
    auto* const kSentinel = reinterpret_cast<k5_TRIANGLE*>(uintptr_t{0xfeed});
    k5_TRIANGLE* head = kSentinel;
    EXPECT_EQ(tess.tesselate_raw(kSquare, kQuad, 0, &count, &head), K5_OUT_OF_MEMORY);
    EXPECT_EQ(count, 55u);
    EXPECT_EQ(head, kSentinel);
    EXPECT_EQ(host().create_pool_calls, 1u);
    EXPECT_EQ(tess.tesselate_raw(kSquare, kQuad, 0, &count, &head), K5_OUT_OF_MEMORY);
    // A refusal is not remembered: each of the three calls asks once, and the third succeeds as
    // soon as the host grants a pool, with no new object needed.
    EXPECT_EQ(host().create_pool_calls, 2u);
    host().refuse_pools = false;
    const auto result = tess.tesselate(kSquare, kQuad);
    EXPECT_EQ(result.code, K5_OK);
    EXPECT_EQ(result.triangles.size(), 2u);
    EXPECT_EQ(host().create_pool_calls, 3u);
    EXPECT_EQ(host().last_pool_size, 65535u);
  }
  // Three requests but one pool granted, so one is given back.
  EXPECT_EQ(host().pools_destroyed, 1u);
}

TEST_F(HostCallsTest, ObjectReleasedAfterARefusedPoolReleasesNothing) {
  // Taken before the object exists, so the comparison at the end covers its whole life: creation,
  // the failed call and the release.
  const HostCalls start = host_calls(host());
  {
    Tesselator tess(module());
    host().refuse_pools = true;
    EXPECT_EQ(tess.tesselate(kSquare, kQuad).code, K5_OUT_OF_MEMORY);
  }
  // The expected counts are the starting ones with a single refused request added. Comparing the
  // whole record also catches an attempt to give back a pool that was never granted.
  HostCalls want = start;
  want.create_pool = start.create_pool + 1;
  EXPECT_EQ(host_calls(host()), want);
}

}  // namespace
