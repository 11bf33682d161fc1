// uCLSeccionamento: an agency (TSeccionamento) and a bus line (TLinha) as plain values
// of id, code and description. On the wire their fields are "_Id", "_Codigo" and
// "_Descricao"; code reads and writes them as Id, Codigo and Descricao.
#pragma once

#include <cstdint>
#include <string>

class TSeccionamento {
public:
    int32_t Id = 0;
    std::string Codigo;
    std::string Descricao;
};

class TLinha {
public:
    int32_t Id = 0;
    std::string Codigo;
    std::string Descricao;
};
