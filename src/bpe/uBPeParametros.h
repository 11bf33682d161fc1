// uBPeParametros: the run-time settings one BP-e call reads, each read once per call. The
// names a call is known to need are read together in one statement when the reader is
// made; any other name is read on its first use. Values are then kept for the rest of the
// call, so a setting changed meanwhile applies from the next call on.
//
// Values, conversions and errors are those of ParametroGlobal() (host/uParametro.h): a
// setting restricted to listed agencies reads as an empty text (these calls read without
// an agency), a name missing from the table raises "Parametro não configurado: <name>" when
// it is used (not when it is read ahead), and a text that does not convert raises as the
// global reader's converters do. The statements run on the process's local connection, as
// the global reader's do. A reader belongs to one call on one thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class TParametrosBPe {
public:
    TParametrosBPe() = default;
    // Reads `nomes` in one statement.
    explicit TParametrosBPe(std::initializer_list<std::string_view> nomes);

    // Reads in one statement those of `nomes` not read yet.
    void Ler(std::initializer_list<std::string_view> nomes);

    const std::string& AsString(const std::string& Nome);
    bool AsBoolean(const std::string& Nome);
    int32_t AsInteger(const std::string& Nome);
    double AsFloat(const std::string& Nome);

private:
    // nullopt: the table has no such name.
    std::map<std::string, std::optional<std::string>, std::less<>> valores_;
};
