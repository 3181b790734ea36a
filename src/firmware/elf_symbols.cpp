// SPDX-License-Identifier: Apache-2.0
#include "firmware/elf_symbols.h"

#ifdef KAVROLEN_HAVE_LIBELF
#include <gelf.h>
#include <libelf.h>

#include <memory>
#endif

namespace kavrolen::firmware {

bool looksLikeElf(std::string_view content) {
    return content.substr(0, 4) ==
           "\x7F"
           "ELF";
}

#ifndef KAVROLEN_HAVE_LIBELF

bool elfInputAvailable() {
    return false;
}

std::optional<std::string> readElfSymbols(std::string_view, const std::vector<std::string>&,
                                          std::vector<NamedBytes>&) {
    return std::string("ELF input is not available in this build (it was built without libelf)");
}

#else

bool elfInputAvailable() {
    return true;
}

namespace {

std::string libelfError() {
    const char* message = elf_errmsg(-1);
    return message != nullptr ? message : "unknown libelf error";
}

struct Symbol {
    GElf_Sym sym;
    std::size_t section;  // the section index, extended indices resolved
};

// The definitions of `name` in the symbol table (SHT_SYMTAB, or SHT_DYNSYM in
// a stripped file that has only that); false with `error` when the file has
// neither table.
bool findSymbol(Elf* elf, const std::string& name, std::vector<Symbol>& found, std::string& error) {
    for (const Elf64_Word wanted : {SHT_SYMTAB, SHT_DYNSYM}) {
        bool haveTable = false;
        Elf_Scn* shndxSection = nullptr;
        for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr;
             scn = elf_nextscn(elf, scn)) {
            GElf_Shdr shdr;
            if (gelf_getshdr(scn, &shdr) != nullptr && shdr.sh_type == SHT_SYMTAB_SHNDX) {
                shndxSection = scn;
            }
        }
        for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr;
             scn = elf_nextscn(elf, scn)) {
            GElf_Shdr shdr;
            if (gelf_getshdr(scn, &shdr) == nullptr || shdr.sh_type != wanted ||
                shdr.sh_entsize == 0) {
                continue;
            }
            haveTable = true;
            Elf_Data* data = elf_getdata(scn, nullptr);
            Elf_Data* shndx =
                shndxSection != nullptr ? elf_getdata(shndxSection, nullptr) : nullptr;
            if (data == nullptr) {
                error = "its symbol table cannot be read: " + libelfError();
                return false;
            }
            const std::size_t count = shdr.sh_size / shdr.sh_entsize;
            for (std::size_t i = 0; i < count; ++i) {
                GElf_Sym sym;
                Elf32_Word extended = 0;
                if (gelf_getsymshndx(data, shndx, static_cast<int>(i), &sym, &extended) ==
                    nullptr) {
                    continue;
                }
                const char* symbolName = elf_strptr(elf, shdr.sh_link, sym.st_name);
                if (symbolName == nullptr || name != symbolName) {
                    continue;
                }
                const std::size_t section = sym.st_shndx == SHN_XINDEX ? extended : sym.st_shndx;
                found.push_back({sym, section});
            }
        }
        if (haveTable) {
            return true;
        }
    }
    error = "the file has no symbol table";
    return false;
}

std::optional<std::string> symbolBytes(Elf* elf, const std::string& name,
                                       std::vector<std::uint8_t>& bytes) {
    std::vector<Symbol> found;
    std::string error;
    if (!findSymbol(elf, name, found, error)) {
        return error;
    }
    // An undefined entry is a reference to a definition elsewhere.
    std::vector<Symbol> defined;
    for (const Symbol& s : found) {
        if (s.sym.st_shndx != SHN_UNDEF) {
            defined.push_back(s);
        }
    }
    if (found.empty()) {
        return "no symbol '" + name + "'";
    }
    if (defined.empty()) {
        return "'" + name + "' is undefined here (defined in another file): it has no bytes";
    }
    for (const Symbol& s : defined) {
        if (s.section != defined.front().section ||
            s.sym.st_value != defined.front().sym.st_value) {
            return "'" + name + "' names " + std::to_string(defined.size()) +
                   " different symbols (local ones of several files)";
        }
    }
    const Symbol& s = defined.front();
    if (s.sym.st_shndx == SHN_ABS) {
        return "'" + name + "' is an absolute symbol: it has no bytes";
    }
    if (s.sym.st_shndx == SHN_COMMON) {
        return "'" + name + "' is a common symbol (not initialized): it has no bytes";
    }
    if (s.sym.st_size == 0) {
        return "'" + name + "' has size 0 in the symbol table";
    }
    Elf_Scn* scn = elf_getscn(elf, s.section);
    GElf_Shdr shdr;
    if (scn == nullptr || gelf_getshdr(scn, &shdr) == nullptr) {
        return "the section of '" + name + "' cannot be read: " + libelfError();
    }
    std::size_t strings = 0;
    const char* sectionName = nullptr;
    if (elf_getshdrstrndx(elf, &strings) == 0) {
        sectionName = elf_strptr(elf, strings, shdr.sh_name);
    }
    const std::string inSection = sectionName != nullptr ? std::string(" ") + sectionName : "";
    if (shdr.sh_type == SHT_NOBITS) {
        return "'" + name + "' is in" + inSection +
               ", a section without contents in the file (zero-initialized data): it has no bytes";
    }
    // In a relocatable object a symbol's value is its offset in its section;
    // elsewhere it is an address, and the section starts at sh_addr.
    GElf_Ehdr ehdr;
    if (gelf_getehdr(elf, &ehdr) == nullptr) {
        return "the ELF header cannot be read: " + libelfError();
    }
    const bool relocatable = ehdr.e_type == ET_REL;
    if (!relocatable && s.sym.st_value < shdr.sh_addr) {
        return "'" + name + "' lies before the start of its section" + inSection;
    }
    const GElf_Xword offset = relocatable ? s.sym.st_value : s.sym.st_value - shdr.sh_addr;
    if (offset > shdr.sh_size || s.sym.st_size > shdr.sh_size - offset) {
        return "'" + name + "' reaches past the end of its section" + inSection;
    }
    // The section's bytes as they are in the file, in one or more pieces.
    const std::size_t first = bytes.size();
    for (Elf_Data* data = elf_rawdata(scn, nullptr); data != nullptr;
         data = elf_rawdata(scn, data)) {
        const auto begin = static_cast<GElf_Xword>(data->d_off);
        const GElf_Xword end = begin + data->d_size;
        const GElf_Xword from = offset > begin ? offset : begin;
        const GElf_Xword to = offset + s.sym.st_size < end ? offset + s.sym.st_size : end;
        if (from < to && data->d_buf != nullptr) {
            const auto* p = static_cast<const std::uint8_t*>(data->d_buf);
            bytes.insert(bytes.end(), p + (from - begin), p + (to - begin));
        }
    }
    if (bytes.size() - first != s.sym.st_size) {
        bytes.resize(first);
        return "the bytes of '" + name + "' cannot be read from its section" + inSection;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readElfSymbols(std::string_view content,
                                          const std::vector<std::string>& symbols,
                                          std::vector<NamedBytes>& out) {
    if (elf_version(EV_CURRENT) == EV_NONE) {
        return "libelf cannot be initialized: " + libelfError();
    }
    // libelf reads the memory in place and takes a non-const pointer; the
    // copy keeps the caller's bytes untouched.
    std::string image(content);
    const std::unique_ptr<Elf, int (*)(Elf*)> elf(elf_memory(image.data(), image.size()), &elf_end);
    GElf_Ehdr ehdr;
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF || gelf_getehdr(elf.get(), &ehdr) == nullptr) {
        return "not a readable ELF file: " + libelfError();
    }
    for (const std::string& name : symbols) {
        NamedBytes named{name, 0, {}};
        if (auto error = symbolBytes(elf.get(), name, named.bytes)) {
            return error;
        }
        out.push_back(std::move(named));
    }
    return std::nullopt;
}

#endif

}  // namespace kavrolen::firmware
