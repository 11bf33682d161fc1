// uSMPAFBPe: `TSMPAFBPe` (registration DSPAFBPe), the server module of the agencies that
// issue electronic tickets (BP-e) instead of printer coupons. Their point of sale writes
// the registers of its fiscal files from the rows this module answers: one query per
// register over the BP-e sale items of a period, its rows as a data packet, plus the
// boarding coupons and the sales identified by the customer's CPF.
//
// Conventions of TSMPAFECF: one query per call on the session's read connection (the two
// reports on its write connection), every caller value bound. A company code is compared
// zero-filled to five digits in the registers and as given in the boarding coupons.
// An error of the query itself reaches the caller unchanged; one while its rows become
// the packet is raised again behind the method's prefix ("Erro ao gerar PAFBPe_A2: ").
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

namespace platform {
class Connection;
}

class TSMPAFBPe : public platform::rpc::ServerModule {
public:
    using TDateTime = platform::TDateTime;
    using Variant = platform::Variant;

    static void Publish(platform::rpc::MethodTable<TSMPAFBPe>& t);

    // The registers: agency, company, period (both days included); IdPAF is not used.
    Variant PAFBPe_A2(const std::string& FAgencia, const std::string& FEmpresa_Codigo, TDateTime FDataInicial,
                      TDateTime FDataFinal, int32_t IdPAF);
    Variant PAFBPe_D2(const std::string& FAgencia, const std::string& FEmpresa_Codigo, TDateTime FDataInicial,
                      TDateTime FDataFinal, int32_t IdPAF);
    Variant PAFBPe_D3(const std::string& FAgencia, const std::string& FEmpresa_Codigo, TDateTime FDataInicial,
                      TDateTime FDataFinal, int32_t IdPAF);
    Variant PAFBPe_F2(const std::string& FAgencia, const std::string& FEmpresa_Codigo, TDateTime FDataInicial,
                      TDateTime FDataFinal, int32_t IdPAF);
    Variant PAFBPe_F3(const std::string& FAgencia, const std::string& FEmpresa_Codigo, TDateTime FDataInicial,
                      TDateTime FDataFinal, int32_t IdPAF);
    Variant PAFBPe_F4(const std::string& FAgencia, const std::string& FEmpresa_Codigo, TDateTime FDataInicial,
                      TDateTime FDataFinal, int32_t IdPAF);
    Variant PAFBPe_J1(const std::string& FAgencia, const std::string& FEmpresa_Codigo, TDateTime FDataInicial,
                      TDateTime FDataFinal, int32_t IdPAF);
    Variant PAFBPe_J2(const std::string& FAgencia, const std::string& FEmpresa_Codigo, TDateTime FDataInicial,
                      TDateTime FDataFinal, int32_t IdPAF);
    // The free voucher tickets of the types the tax authority lists; SAC is the setting
    // TelefoneSAC.
    Variant PAFBPe_L2(const std::string& FAgencia, const std::string& FEmpresa_Codigo, TDateTime FDataInicial,
                      TDateTime FDataFinal, int32_t IdPAF);
    Variant PAFBPe_M2(const std::string& FAgencia, const std::string& FEmpresa_Codigo, TDateTime FDataInicial,
                      TDateTime FDataFinal, int32_t IdPAF);
    Variant PAFBPe_T2(const std::string& FAgencia, const std::string& FEmpresa_Codigo, TDateTime FDataInicial,
                      TDateTime FDataFinal, int32_t IdPAF);
    // The product list of the listed lines, always built and saved to its own file (the
    // printer menu's list is left as it is); CEST and NCM are blanks.
    Variant PAFBPe_P2(const std::string& pEmpresa, const std::string& pUF);
    // Every agency of the company; the sales of this system ("VRK") left out.
    Variant W4(const std::string& FAgencia, const std::string& FEmpresa_Codigo, TDateTime FDataInicial,
               TDateTime FDataFinal, int32_t IdPAF);

    // Free tickets (fare 0) when AGratuito, paid ones otherwise; an empty line filter takes
    // every line. FIdTerminal is not used. One row per payment of the sale.
    Variant CupomDeEmbarque(const std::string& FAgencia, int32_t FIdTerminal, TDateTime FDataInicial,
                            TDateTime FDataFinal, bool AGratuito, const std::string& AFiltroLinha,
                            const std::string& AEmpresa_Codigo);
    // One row per CPF over the month; an empty document takes every CPF, an empty company
    // only tickets with an empty company code.
    Variant VendasIdentificadasPorCNPJ_CPF(const std::string& FAgencia, const std::string& FDocumento, int32_t FMes,
                                           int32_t FAno, const std::string& sEmpresa);

    // The register statements by method name (the benchmark fetches them bare); empty
    // when unknown.
    static std::string SqlRegistro(const std::string& metodo);

private:
    // The session's connections, from the module's context.
    platform::Connection* Gravacao() const;
    platform::Connection* Leitura() const;
};
