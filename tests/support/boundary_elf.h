// Reads the dynamic symbol table (.dynsym) of an ELF64 little-endian file,
// without any tool: the symbols a loader can see in a shared library.
#pragma once

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace polytess::testing {

// One symbol table entry with its fields unpacked; the name is a copy, so it outlives the file
// buffer it was read from.
struct DynSymbol {
  std::string name;
  unsigned bind;   // STB_LOCAL, STB_GLOBAL, STB_WEAK, STB_GNU_UNIQUE
  unsigned type;   // STT_FUNC, STT_OBJECT, …
  // An STV_ value, the low two bits of st_other.
  unsigned visibility;
  bool defined;    // st_shndx is not SHN_UNDEF
};

// Reads the whole file into memory and finds the table by section type, not by name. Undefined
// symbols are listed too, so callers filter on `defined`. Failures throw std::runtime_error.
inline std::vector<DynSymbol> read_dynsym(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  // Subtracts rather than adding off + len, which could wrap: off 2^64 - 1 with len 2 would sum to
  // 1 and seem to fit.
  auto need = [&](uint64_t off, uint64_t len) {
    if (off > file.size() || len > file.size() - off) throw std::runtime_error("truncated ELF");
  };
  need(0, sizeof(Elf64_Ehdr));
  Elf64_Ehdr eh;
  std::memcpy(&eh, file.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB) {
    throw std::runtime_error("not an ELF64 little-endian file");
  }
  if (eh.e_shentsize != sizeof(Elf64_Shdr)) throw std::runtime_error("odd section header size");
  // Covers the whole header table at once, so section() needs no check of its own for i below
  // e_shnum.
  need(eh.e_shoff, uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr));
  auto section = [&](unsigned i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, file.data() + eh.e_shoff + uint64_t{i} * sizeof sh, sizeof sh);
    return sh;
  };
  std::vector<DynSymbol> out;
  bool found = false;
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr sh = section(i);
    if (sh.sh_type != SHT_DYNSYM) continue;
    found = true;
    if (sh.sh_link >= eh.e_shnum) throw std::runtime_error("bad string table link");
    const Elf64_Shdr strtab = section(sh.sh_link);
    need(sh.sh_offset, sh.sh_size);
    need(strtab.sh_offset, strtab.sh_size);
    // Division drops a partial last entry: 50 bytes at 24 each give n = 2, so only entry 1 is
    // read.
    const uint64_t n = sh.sh_size / sizeof(Elf64_Sym);
    for (uint64_t k = 1; k < n; ++k) {  // entry 0 is the null symbol
      Elf64_Sym sym;
      std::memcpy(&sym, file.data() + sh.sh_offset + k * sizeof sym, sizeof sym);
      if (sym.st_name >= strtab.sh_size) throw std::runtime_error("bad symbol name offset");
      const char* name = reinterpret_cast<const char*>(file.data() + strtab.sh_offset + sym.st_name);
      // Bounds the name by the bytes left in the string table, in case no terminator follows.
      const size_t max = strtab.sh_size - sym.st_name;
      out.push_back({std::string(name, strnlen(name, max)), ELF64_ST_BIND(sym.st_info),
                     ELF64_ST_TYPE(sym.st_info), ELF64_ST_VISIBILITY(sym.st_other),
                     sym.st_shndx != SHN_UNDEF});
    }
  }
  // A table with only the null symbol is found, and gives an empty result instead.
  if (!found) throw std::runtime_error("no .dynsym in " + path);
  return out;
}

}  // namespace polytess::testing
