// uLayoutImpressao: the print layout of one ticket on a pre-printed form, as the sales
// module builds it and the point of sale prints it: printer, page size, lines per page
// and one TImpressao per printed field (text, row, column, prefix, suffix, font). It
// reaches the client as a marshalled object, its fields under their "F" names
// ("FAltura", "FDados", "FCampo", ...); code uses the names without the F.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/KaBaseObject.h"

class TImpressao : public TKaBaseObject {
public:
    std::string Campo;  // the printed value
    std::string Prefixo;
    int32_t Superior = 0;  // row
    std::string Sufixo;
    int32_t Esquerda = 0;  // column
    bool FonteSublinhado = false;
    bool FonteNegrito = false;
    bool FonteItalico = false;
    int32_t FonteTamanho = 0;
};

class TLayout : public TKaBaseObject {
public:
    int32_t Altura = 0;
    int32_t Largura = 0;
    std::string LPP;
    std::string Impressora;
    // Owns its items, in the order they were added.
    std::vector<std::shared_ptr<TImpressao>> Dados;

    TImpressao& AddItem() { return *Dados.emplace_back(std::make_shared<TImpressao>()); }
};
