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
#include "platform/rpc/Transfer.h"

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

VELUMAR_TRANSFER_INFO(TImpressao, {
    using platform::rpc::MakeTransferField;
    static const platform::rpc::TransferInfo<TImpressao> info(
        "uLayoutImpressao.TImpressao",
        {MakeTransferField<TImpressao>("FCampo", &TImpressao::Campo),
         MakeTransferField<TImpressao>("FPrefixo", &TImpressao::Prefixo),
         MakeTransferField<TImpressao>("FSuperior", &TImpressao::Superior),
         MakeTransferField<TImpressao>("FSufixo", &TImpressao::Sufixo),
         MakeTransferField<TImpressao>("FEsquerda", &TImpressao::Esquerda),
         MakeTransferField<TImpressao>("FFonteSublinhado", &TImpressao::FonteSublinhado),
         MakeTransferField<TImpressao>("FFonteNegrito", &TImpressao::FonteNegrito),
         MakeTransferField<TImpressao>("FFonteItalico", &TImpressao::FonteItalico),
         MakeTransferField<TImpressao>("FFonteTamanho", &TImpressao::FonteTamanho)});
    return info;
})

class TLayout : public TKaBaseObject {
public:
    int32_t Altura = 0;
    int32_t Largura = 0;
    std::string LPP;
    std::string Impressora;
    // Owns its items, in the order they were added.
    platform::rpc::ObjectList<TImpressao> Dados;
};

VELUMAR_TRANSFER_INFO(TLayout, {
    using platform::rpc::MakeTransferField;
    static const platform::rpc::TransferInfo<TLayout> info(
        "uLayoutImpressao.TLayout", {MakeTransferField<TLayout>("FAltura", &TLayout::Altura),
                                     MakeTransferField<TLayout>("FLargura", &TLayout::Largura),
                                     MakeTransferField<TLayout>("FLPP", &TLayout::LPP),
                                     MakeTransferField<TLayout>("FImpressora", &TLayout::Impressora),
                                     MakeTransferField<TLayout>("FDados", &TLayout::Dados)});
    return info;
})
