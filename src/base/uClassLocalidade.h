// uClassLocalidade: the place values the principal module's place setters receive:
// country, region, and a locality with its street, district and postal-code data. On
// the wire the country's and region's fields carry their "F" names ("FId", "FSigla",
// "FNome"); the locality's fields are public and travel under their own names.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rpc/Transfer.h"

class TClassPais {
public:
    int32_t Id = 0;
    std::string Sigla;
    std::string Nome;
};

class TClassRegiao {
public:
    int32_t Id = 0;
    std::string Nome;
};

class TClassLocalidade {
public:
    int32_t Id = 0;
    std::string Nome;
    int32_t UnidadeOperacionalCEP_Id = 0;
    int32_t LocalidadeLogradouro_Id = 0;
    int32_t Logradouro_Id = 0;
    std::string Logradouro_Nome;
    std::string Logradouro_Complemento;
    int32_t LocalidadeBairro_Id = 0;
    int32_t BairroInicial_Id = 0;
    std::string BairroInicial_Nome;
    int32_t BairroFinal_Id = 0;
    std::string BairroFinal_Nome;
    std::string CaixaPostal;
    std::string CEP;
    int32_t CEP_Id = 0;
    std::string UF_Sigla;
    std::string Pais_Nome;
    int32_t LocalidadeCEP_Id = 0;
    int32_t GrandeUsuarioCEP_Id = 0;
    int32_t CaixaPostalComunitariaCEP_Id = 0;
};

VELUMAR_TRANSFER_INFO(TClassPais, {
    using platform::rpc::MakeTransferField;
    static const platform::rpc::TransferInfo<TClassPais> info(
        "uClassLocalidade.TClassPais", {MakeTransferField<TClassPais>("FId", &TClassPais::Id),
                                        MakeTransferField<TClassPais>("FSigla", &TClassPais::Sigla),
                                        MakeTransferField<TClassPais>("FNome", &TClassPais::Nome)});
    return info;
})

VELUMAR_TRANSFER_INFO(TClassRegiao, {
    using platform::rpc::MakeTransferField;
    static const platform::rpc::TransferInfo<TClassRegiao> info(
        "uClassLocalidade.TClassRegiao", {MakeTransferField<TClassRegiao>("FId", &TClassRegiao::Id),
                                          MakeTransferField<TClassRegiao>("FNome", &TClassRegiao::Nome)});
    return info;
})

VELUMAR_TRANSFER(TClassLocalidade, "uClassLocalidade", Id, Nome, UnidadeOperacionalCEP_Id,
                 LocalidadeLogradouro_Id, Logradouro_Id, Logradouro_Nome, Logradouro_Complemento,
                 LocalidadeBairro_Id, BairroInicial_Id, BairroInicial_Nome, BairroFinal_Id,
                 BairroFinal_Nome, CaixaPostal, CEP, CEP_Id, UF_Sigla, Pais_Nome, LocalidadeCEP_Id,
                 GrandeUsuarioCEP_Id, CaixaPostalComunitariaCEP_Id)
