// Fuzzes K5DLLFunc's messages: a run of messages with arbitrary values,
// wide buffers of every capacity (each one exactly the room it promises),
// names of any bytes, and the operations of the objects that MSG_CREATE
// makes. Each input starts with MSG_INIT and a fresh host of its own.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "host/loader.h"

namespace {

using polytess::host::HostApi;
using polytess::host::Module;

// unlisted_message builds its near misses from this list and checks its result against it. A
// message that the module answers must stand here, or the default case could send it and expect 0.
constexpr intptr_t kListed[] = {MSG_INIT, MSG_VERSION_NUMBER, MSG_VERSION_STRING, MSG_LOCAL_STRING,
                                MSG_CREATE};
constexpr size_t kMaxMessages = 32;

// Set once in LLVMFuzzerInitialize and shared by all inputs, so what one input leaves in the
// module is still there when the next begins.
Module* module = nullptr;

[[noreturn]] void fault(const char* why) {
  std::fprintf(stderr, "fault: %s\n", why);
  std::abort();
}

// A plain function rather than assert, so the messages sent inside its argument go out in builds
// with NDEBUG too.
void expect(bool holds, const char* why) {
  if (!holds) fault(why);
}

// Folds just A to Z, whatever the locale, so '_' and bytes above 127 must match exactly. Both
// pointers must be non-null. A shorter text stops the loop at its zero, which differs from the
// other's letter, so neither is read past its end.
bool ascii_equal_ignoring_case(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(*a) != lower(*b)) return false;
    if (*a == '\0') return true;
  }
}

// The places a capacity promises: 0 vouches for the whole text and its zero.
size_t places_for(size_t capacity, const wchar_t* text) {
  return capacity != 0 ? capacity : std::wcslen(text) + 1;
}

// Sends a text message into a buffer of exactly the promised places and
// checks every place: the text cut to fit, then zeros.
void check_text_message(intptr_t message, size_t capacity, const wchar_t* text) {
  const size_t places = places_for(capacity, text);
  const auto buffer = std::make_unique<wchar_t[]>(places);
  // make_unique fills the block with zeros, which would hide a zero the module failed to write.
  // None of the texts sent contains '#', so a place left alone shows.
  std::wmemset(buffer.get(), L'#', places);
  expect(module->send(message, reinterpret_cast<intptr_t>(buffer.get()), 0, capacity) == 1,
         "a text message did not answer 1");
  // One place is kept for the closing zero. With L"9.0.0", capacity 4 keeps min(5, 3) = 3
  // characters and one zero, and capacity 16 keeps 5 and wants 11 zeros. places is at least 1, so
  // the subtraction cannot wrap.
  const size_t kept = std::min(std::wcslen(text), places - 1);
  for (size_t i = 0; i < places; ++i) {
    expect(buffer[i] == (i < kept ? text[i] : L'\0'), "a text message filled its buffer wrongly");
  }
}

const wchar_t* host_text(FuzzedDataProvider& in) {
  // Static because the host keeps the bare pointer after this function returns. At 300 characters
  // it is cut by most capacities that local_string draws, and padded by those from 302 to 320.
  static const std::wstring long_text(300, L'x');
  const wchar_t* texts[] = {L"", L"Polygon tesselator", L"\u00e9\U0001f600", long_text.c_str()};
  return texts[in.ConsumeIntegralInRange<size_t>(0, std::size(texts) - 1)];
}

// A name in a heap block of its exact size: arbitrary bytes, or the
// interface name with its letters' case flipped and its end moved.
std::unique_ptr<char[]> name_from(FuzzedDataProvider& in) {
  std::string name;
  if (in.ConsumeBool()) {
    name = in.ConsumeRandomLengthString(300);
  } else {
    name = "polygon_tesselator";
    for (char& c : name) {
      if (c >= 'a' && c <= 'z' && in.ConsumeBool()) c = static_cast<char>(c - 32);
    }
    // The name has 18 characters, so keep runs from 0 to 20: 18 leaves it whole, 17 drops its last
    // letter, and 19 gives "polygon_tesselatorr", which must be refused.
    const size_t keep = in.ConsumeIntegralInRange<size_t>(0, name.size() + 2);
    name.resize(keep, 'r');
  }
  // The block ends right after the text's zero, so a read beyond the name leaves the allocation,
  // where a sanitizer can report it. Random bytes may hold an earlier zero; the name then ends
  // there.
  auto block = std::make_unique<char[]>(name.size() + 1);
  std::memcpy(block.get(), name.c_str(), name.size() + 1);
  return block;
}

// The operations of a new tesselator, each with its fixed answer.
void check_object(k5_TESSELATOR* object, FuzzedDataProvider& in) {
  expect(std::strcmp(object->GetInterfaceName(), "polygon_tesselator") == 0, "interface name");
  expect(object->GetInterfaceVersion() == 1, "interface version");
  const auto type = name_from(in);
  expect(object->IsTypeOf(type.get()) == ascii_equal_ignoring_case(type.get(), "k5_extension"),
         "IsTypeOf");
  expect(!object->IsTypeOf(nullptr), "IsTypeOf(null)");
  const int id = in.ConsumeIntegral<int>();
  const auto index = in.ConsumeIntegral<unsigned long>();
  expect(object->SetParam(id, index, {nullptr}) == 0, "SetParam");
  expect(object->GetParam(id, index, {nullptr}) == 0, "GetParam");
  expect(object->QueryInfo(nullptr, in.ConsumeIntegral<unsigned int>()) == K5_NOT_SUPPORTED,
         "QueryInfo");
  expect(object->Invoke(id, nullptr, nullptr) == K5_NOT_SUPPORTED, "Invoke");
  // The count goes from 1 to 2 and back to 1, leaving the one reference that the end of the input
  // releases.
  expect(object->AddRef() == 2, "AddRef");
  expect(object->Release() == 1, "Release");
}

void create(FuzzedDataProvider& in, std::vector<k5_TESSELATOR*>& objects) {
  const auto name = name_from(in);
  const auto made = module->send(MSG_CREATE, reinterpret_cast<intptr_t>(name.get()));
  const bool wanted = ascii_equal_ignoring_case(name.get(), "polygon_tesselator");
  expect((made != 0) == wanted, "MSG_CREATE answered the wrong name");
  if (made == 0) return;
  auto* object = reinterpret_cast<k5_TESSELATOR*>(made);
  check_object(object, in);
  // Kept until the input ends, so later messages, a repeated MSG_INIT among them, arrive while
  // objects are alive.
  objects.push_back(object);
}

// A value outside the listed messages; some agree with one in the low 32 bits.
intptr_t unlisted_message(FuzzedDataProvider& in) {
  intptr_t value = in.ConsumeIntegral<intptr_t>();
  if (in.ConsumeBool()) {
    // At least 1, so the upper half of the value gets some bit set while the lower half stays that
    // of the listed message.
    const auto high = in.ConsumeIntegralInRange<uint32_t>(1, UINT32_MAX);
    value = kListed[in.ConsumeIntegralInRange<size_t>(0, std::size(kListed) - 1)] |
            static_cast<intptr_t>(static_cast<uint64_t>(high) << 32);
  }
  for (const intptr_t listed : kListed) {
    // The raw draw can hit a listed message by chance. Adding 2 to the power 32 moves it off the
    // list and keeps its low 32 bits.
    if (value == listed) return value + 0x100000000;
  }
  return value;
}

void init(HostApi& host, FuzzedDataProvider& in) {
  // Compared as a difference, because the same host may get several MSG_INIT within one input.
  const uint64_t registered = host.register_calls;
  const auto handle = in.ConsumeIntegral<intptr_t>();
  expect(module->send(MSG_INIT, reinterpret_cast<intptr_t>(&host), handle) == 5, "MSG_INIT");
  expect(host.register_calls == registered + 1, "MSG_INIT did not register once");
  expect(host.last_language_instance == reinterpret_cast<k5_HANDLE>(handle), "GetLanguage handle");
}

void local_string(HostApi& host, FuzzedDataProvider& in) {
  host.local_text = host_text(in);
  const uint64_t asked = host.get_string_calls;
  check_text_message(MSG_LOCAL_STRING, in.ConsumeIntegralInRange<size_t>(0, 320), host.local_text);
  expect(host.get_string_calls == asked + 1 && host.last_string_number == 2 &&
             host.last_string_language == host.language,
         "MSG_LOCAL_STRING did not ask the host for text 2 once");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static HostApi loader_host;
  module = new Module(POLYTESS_MODULE_PATH, loader_host);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // This host dies with the call while the module still points to it, so the next input must send
  // its own MSG_INIT before anything else.
  HostApi host;
  init(host, in);
  std::vector<k5_TESSELATOR*> objects;
  // Once the bytes run out, the provider returns the low end of each range, and further rounds
  // would just repeat case 0.
  for (size_t m = 0; m < kMaxMessages && in.remaining_bytes() > 0; ++m) {
    switch (in.ConsumeIntegralInRange(0, 5)) {
      case 0:
        init(host, in);
        break;
      case 1: {
        // Drawn in statements of their own, since the order in which call arguments are evaluated
        // is unspecified and the same bytes should give the same message under every compiler.
        const auto p1 = in.ConsumeIntegral<intptr_t>();
        const auto p2 = in.ConsumeIntegral<intptr_t>();
        expect(module->send(MSG_VERSION_NUMBER, p1, p2, in.ConsumeIntegral<uintptr_t>()) == 145,
               "MSG_VERSION_NUMBER");
        break;
      }
      case 2:
        check_text_message(MSG_VERSION_STRING, in.ConsumeIntegralInRange<size_t>(0, 16), L"9.0.0");
        break;
      case 3:
        local_string(host, in);
        break;
      case 4:
        create(in, objects);
        break;
      default: {
        const intptr_t message = unlisted_message(in);
        const auto p1 = in.ConsumeIntegral<intptr_t>();
        const auto p2 = in.ConsumeIntegral<intptr_t>();
        expect(module->send(message, p1, p2, in.ConsumeIntegral<uintptr_t>()) == 0,
               "an unlisted message did not answer 0");
      }
    }
  }
  for (k5_TESSELATOR* object : objects) expect(object->Release() == 0, "the last Release");
  // No case calls Tesselate, the one operation that needs a pool.
  expect(host.create_pool_calls == 0, "a message or an operation asked for a pool");
  return 0;
}
