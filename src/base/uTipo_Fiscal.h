// uTipo (fiscal point of sale): the fiscal printer of a terminal, the fiscal counters and
// totals of a fiscal-printer document (TKaDadosECF) and one general-report item
// (TECFItem_RG). The fields of the last two travel under their F names ("FCOO", "FGRG",
// ...) and code reaches them without the F, except where a comment gives the code name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

// The fiscal printer of a terminal and the ticket form it prints on.
class TECF {
public:
    // Texts start empty and the two numbers start at 0, so a terminal whose printer data was not
    // filled in looks the same as one that sent zeros.
    std::string Empresa_Codigo;
    std::string Serial;
    std::string PortaSerial;
    std::string ModeloBilhete;
    int32_t NumeroBilhete = 0;
    std::string SerieBilhete;
    int32_t PDV = 0;
};

// The plain macro is used here, so these names travel as written ("Serial", "PDV"), unlike the two
// classes below, whose wire names begin with F. A member missing from this list would compile but
// not travel.
VELUMAR_TRANSFER(TECF, "uTipo", Empresa_Codigo, Serial, PortaSerial, ModeloBilhete, NumeroBilhete,
                 SerieBilhete, PDV)

// Counters and totals of a fiscal-printer document.
class TKaDadosECF {
public:
    // The same member name in TECFItem_RG travels as FNumeroFabricacaoECF, so a wire name cannot
    // be carried over from one class to the other.
    std::string NumeroFabricacaoECF;  // wire name FNumeroFabricacao
    // The counters are texts, so leading zeros survive the trip: "000123" stays "000123", where an
    // integer would give back 123. Compare them as texts of equal width or convert both sides
    // first.
    std::string CRZ;
    std::string COO;
    std::string Aliquota;
    // The letters differ as well as the prefix: MFD in code, FMFA on the wire. Making the two
    // agree would change the name that clients send and read.
    std::string MFDAdicional;  // wire name FMFAdicional
    std::string CCF;
    std::string NumeroOrdemUsuario;
    std::string GRG;
    std::string GNF;
    // The amounts of this class are binary doubles, not platform::Currency. Sums can be off in the
    // last digits (0.1 + 0.2 is not exactly 0.3), so round before comparing totals.
    double VendaBrutaDiaria = 0;
    double TotalizadorParcial = 0;
    int32_t ParametrosECF_ISSQN = 0;
    // The issue moment is split: the day is here and the time of day in HoraEmissao, with other
    // fields between them. Code that needs the full moment has to combine both.
    platform::TDateTime DataEmissao;  // date
    double ValorAcumulado = 0;
    int32_t ECFReducaoZ_Id = 0;
    platform::TDateTime HoraEmissao;  // time
    platform::TDateTime DataMovimento;  // date
    std::string CRO;
    std::string CBP;
    double ValorCancelado = 0;
    std::string CCFCancelado;
    std::string COOCancelado;
    bool VendaCartao = false;
    std::string COOVinculado;
    int32_t NF = 0;
    bool ModoEmRede = false;
    int32_t PDV = 0;
    int32_t Passagem_Id = 0;
};

// Written out by hand because two wire names are not "F" plus the member name, which is what
// VELUMAR_TRANSFER_F would produce: it would give FNumeroFabricacaoECF and FMFDAdicional. The
// entries follow the declaration order. The compiler checks the member pointer but not the text
// beside it, so a mistyped wire name still builds. The table is static, built at first use and
// then shared.
VELUMAR_TRANSFER_INFO(TKaDadosECF, {
    using platform::rpc::MakeTransferField;
    static const platform::rpc::TransferInfo<TKaDadosECF> info(
        "uTipo.TKaDadosECF",
        {MakeTransferField<TKaDadosECF>("FNumeroFabricacao", &TKaDadosECF::NumeroFabricacaoECF),
         MakeTransferField<TKaDadosECF>("FCRZ", &TKaDadosECF::CRZ),
         MakeTransferField<TKaDadosECF>("FCOO", &TKaDadosECF::COO),
         MakeTransferField<TKaDadosECF>("FAliquota", &TKaDadosECF::Aliquota),
         MakeTransferField<TKaDadosECF>("FMFAdicional", &TKaDadosECF::MFDAdicional),
         MakeTransferField<TKaDadosECF>("FCCF", &TKaDadosECF::CCF),
         MakeTransferField<TKaDadosECF>("FNumeroOrdemUsuario", &TKaDadosECF::NumeroOrdemUsuario),
         MakeTransferField<TKaDadosECF>("FGRG", &TKaDadosECF::GRG),
         MakeTransferField<TKaDadosECF>("FGNF", &TKaDadosECF::GNF),
         MakeTransferField<TKaDadosECF>("FVendaBrutaDiaria", &TKaDadosECF::VendaBrutaDiaria),
         MakeTransferField<TKaDadosECF>("FTotalizadorParcial", &TKaDadosECF::TotalizadorParcial),
         MakeTransferField<TKaDadosECF>("FParametrosECF_ISSQN", &TKaDadosECF::ParametrosECF_ISSQN),
         MakeTransferField<TKaDadosECF>("FDataEmissao", &TKaDadosECF::DataEmissao),
         MakeTransferField<TKaDadosECF>("FValorAcumulado", &TKaDadosECF::ValorAcumulado),
         MakeTransferField<TKaDadosECF>("FECFReducaoZ_Id", &TKaDadosECF::ECFReducaoZ_Id),
         MakeTransferField<TKaDadosECF>("FHoraEmissao", &TKaDadosECF::HoraEmissao),
         MakeTransferField<TKaDadosECF>("FDataMovimento", &TKaDadosECF::DataMovimento),
         MakeTransferField<TKaDadosECF>("FCRO", &TKaDadosECF::CRO),
         MakeTransferField<TKaDadosECF>("FCBP", &TKaDadosECF::CBP),
         MakeTransferField<TKaDadosECF>("FValorCancelado", &TKaDadosECF::ValorCancelado),
         MakeTransferField<TKaDadosECF>("FCCFCancelado", &TKaDadosECF::CCFCancelado),
         MakeTransferField<TKaDadosECF>("FCOOCancelado", &TKaDadosECF::COOCancelado),
         MakeTransferField<TKaDadosECF>("FVendaCartao", &TKaDadosECF::VendaCartao),
         MakeTransferField<TKaDadosECF>("FCOOVinculado", &TKaDadosECF::COOVinculado),
         MakeTransferField<TKaDadosECF>("FNF", &TKaDadosECF::NF),
         MakeTransferField<TKaDadosECF>("FModoEmRede", &TKaDadosECF::ModoEmRede),
         MakeTransferField<TKaDadosECF>("FPDV", &TKaDadosECF::PDV),
         MakeTransferField<TKaDadosECF>("FPassagem_Id", &TKaDadosECF::Passagem_Id)});
    return info;
})

// One general-report (RG) item of a fiscal printer.
class TECFItem_RG {
public:
    // The day of the record; its time of day is held apart in HoraRegistro, as with the issue date
    // and time of TKaDadosECF.
    platform::TDateTime DataRegistro;
    std::string CRO;
    double Valor = 0;
    std::string CCFCancelado;
    platform::TDateTime HoraRegistro;
    std::string TipoDocumento;
    std::string GRG;
    double Totalizador = 0;
    std::string COO;
    std::string COOCancelado;
    std::string CCF;
    std::string NumeroFabricacaoECF;
    std::string GNF;
    std::string CDC;
    std::string Agencia;
    std::string CCFVinculo;
    std::string COOVinculo;
    // A value of its own: filling CCFVinculo or COOVinculo does not raise it, so whoever fills
    // those texts sets this flag too.
    bool TemVinculo = false;  // wire name FVinculo
    std::string CRZ;
};

// By hand for the sake of one entry, FVinculo, whose member is TemVinculo; the other names are "F"
// plus the member name. A new member needs its own line here, or it stays at its default on the
// receiving side.
VELUMAR_TRANSFER_INFO(TECFItem_RG, {
    using platform::rpc::MakeTransferField;
    static const platform::rpc::TransferInfo<TECFItem_RG> info(
        "uTipo.TECFItem_RG",
        {MakeTransferField<TECFItem_RG>("FDataRegistro", &TECFItem_RG::DataRegistro),
         MakeTransferField<TECFItem_RG>("FCRO", &TECFItem_RG::CRO),
         MakeTransferField<TECFItem_RG>("FValor", &TECFItem_RG::Valor),
         MakeTransferField<TECFItem_RG>("FCCFCancelado", &TECFItem_RG::CCFCancelado),
         MakeTransferField<TECFItem_RG>("FHoraRegistro", &TECFItem_RG::HoraRegistro),
         MakeTransferField<TECFItem_RG>("FTipoDocumento", &TECFItem_RG::TipoDocumento),
         MakeTransferField<TECFItem_RG>("FGRG", &TECFItem_RG::GRG),
         MakeTransferField<TECFItem_RG>("FTotalizador", &TECFItem_RG::Totalizador),
         MakeTransferField<TECFItem_RG>("FCOO", &TECFItem_RG::COO),
         MakeTransferField<TECFItem_RG>("FCOOCancelado", &TECFItem_RG::COOCancelado),
         MakeTransferField<TECFItem_RG>("FCCF", &TECFItem_RG::CCF),
         MakeTransferField<TECFItem_RG>("FNumeroFabricacaoECF", &TECFItem_RG::NumeroFabricacaoECF),
         MakeTransferField<TECFItem_RG>("FGNF", &TECFItem_RG::GNF),
         MakeTransferField<TECFItem_RG>("FCDC", &TECFItem_RG::CDC),
         MakeTransferField<TECFItem_RG>("FAgencia", &TECFItem_RG::Agencia),
         MakeTransferField<TECFItem_RG>("FCCFVinculo", &TECFItem_RG::CCFVinculo),
         MakeTransferField<TECFItem_RG>("FCOOVinculo", &TECFItem_RG::COOVinculo),
         MakeTransferField<TECFItem_RG>("FVinculo", &TECFItem_RG::TemVinculo),
         MakeTransferField<TECFItem_RG>("FCRZ", &TECFItem_RG::CRZ)});
    return info;
})
