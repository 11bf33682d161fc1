// uCLSeccionamento: an agency (TSeccionamento) and a bus line (TLinha) as plain values
// of id, code and description. On the wire their fields are "_Id", "_Codigo" and
// "_Descricao"; code reads and writes them as Id, Codigo and Descricao.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rpc/Transfer.h"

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

VELUMAR_TRANSFER_INFO(TSeccionamento, {
    using platform::rpc::MakeTransferField;
    static const platform::rpc::TransferInfo<TSeccionamento> info(
        "uCLSeccionamento.TSeccionamento", {MakeTransferField<TSeccionamento>("_Id", &TSeccionamento::Id),
                                    MakeTransferField<TSeccionamento>("_Codigo", &TSeccionamento::Codigo),
                                    MakeTransferField<TSeccionamento>("_Descricao", &TSeccionamento::Descricao)});
    return info;
})

VELUMAR_TRANSFER_INFO(TLinha, {
    using platform::rpc::MakeTransferField;
    static const platform::rpc::TransferInfo<TLinha> info(
        "uCLSeccionamento.TLinha", {MakeTransferField<TLinha>("_Id", &TLinha::Id),
                                    MakeTransferField<TLinha>("_Codigo", &TLinha::Codigo),
                                    MakeTransferField<TLinha>("_Descricao", &TLinha::Descricao)});
    return info;
})
