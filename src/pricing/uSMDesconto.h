// uSMDesconto: `TSMDesconto` (registration DSCDesconto), the discount module: the checks
// of discounts authorised in advance for a ticket form and of discount coupons. Clients
// call the published methods; the sale and print paths create it in process
// (ServerModule::Create<TSMDesconto>(): no owner, bound to the calling session) and call
// BuscarAutorizado. Every statement runs on the session's write connection (or on the
// connection given with SetConexao), every value the caller sends is bound, and nothing
// is written: a refusal is a plain exception with its Portuguese text.
//
// One class, several files:
//   uSMDescontoAutorizado.cpp  authorised discounts (BuscarAutorizado, DescontoAutorizado,
//                              CarregarDescontoAutorizado)
//   uSMDescontoCupom.cpp       coupon verification (VerificarCupomDesconto .. V4)
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Tarifa.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Module.h"

namespace platform {
class Connection;
}

class TSMDesconto : public platform::rpc::ServerModule {
public:
    using TDateTime = platform::TDateTime;

    // The form holds no datasets: the destruction handler has nothing to close.
    void OnDestroy() override {}

    static void Publish(platform::rpc::MethodTable<TSMDesconto>& t);

    // In process: run the statements on this connection instead of the session's write
    // connection (the caller's transaction, a test's own connection). Not owned.
    void SetConexao(platform::Connection* c) { FConexao = c; }

    // ---- Authorised discounts ----
    // Sets DescBusca.Autorizado: 0 without an authorisation for the ticket form of
    // DescBusca.Bilhete; otherwise the amount rounded to the cent (halves away from zero)
    // once the authorisation is confirmed and matches agency, trip and stretch, each
    // mismatch raising its own message.
    void BuscarAutorizado(TDescontoBusca& DescBusca);
    double DescontoAutorizado(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                              const std::string& Bilhete, const std::string& Agencia_Codigo,
                              const std::string& Linha_Codigo, const std::string& Origem,
                              const std::string& Destino, const std::string& Embarque,
                              const std::string& Desembarque, TDateTime DataSaida, TDateTime HoraSaida);
    // The amount as stored, with no check at all (0 without a row).
    double CarregarDescontoAutorizado(const std::string& pEmpresa, const std::string& pModelo,
                                      const std::string& pSerie, int32_t pNumero);

    // ---- Coupons ----
    // Each member answers the coupon's percentage and sets the out values only when the
    // coupon passes every check of its member; see uSMDescontoCupom.cpp for what each
    // member checks.
    double VerificarCupomDesconto(const std::string& pCupom, double& pDescontoMaximoPermitido,
                                  bool eVendaEmAberto, bool& eDescontoTotal, int32_t& iPassageiro_Id,
                                  int32_t& iTipoDesconto, bool& eValidarPassageiro);
    double VerificarCupomDescontoV2(const std::string& pCupom, const std::string& pSeccionamento_Codigo,
                                    double& pDescontoMaximoPermitido, bool eVendaEmAberto, bool& eDescontoTotal,
                                    int32_t& iPassageiro_Id, int32_t& iTipoDesconto, bool& eValidarPassageiro);
    double VerificarCupomDescontoV3(const std::string& pCupom, const std::string& pSeccionamento_Codigo,
                                    double& pDescontoMaximoPermitido, bool eVendaEmAberto, bool& eDescontoTotal,
                                    int32_t& iPassageiro_Id, int32_t& iTipoDesconto, bool& eValidarPassageiro,
                                    bool& eAplicarSobreDesconto);
    double VerificarCupomDescontoV4(const std::string& pCupom, const std::string& pSeccionamento_Codigo,
                                    int32_t iPessoa_Id, double& pDescontoMaximoPermitido, bool eVendaEmAberto,
                                    bool& eDescontoTotal, int32_t& iPassageiro_Id, int32_t& iTipoDesconto,
                                    bool& eValidarPassageiro, bool& eAplicarSobreDesconto);

    // What a coupon check hands back (the out values of the members).
    struct CupomVerificado {
        double Percentagem = 0;
        double DescontoMaximoPermitido = 0;
        bool DescontoTotal = false;
        int32_t Passageiro_Id = 0;
        int32_t TipoDesconto = 0;
        bool AplicarSobreDesconto = false;
    };

private:
    platform::Connection* Conexao();
    double Autorizacao(const TKaDescontoBilhete& bilhete, const std::string& numero, bool numeroInteiro,
                       const std::string& agencia, const std::string& linha, TDateTime dataSaida,
                       TDateTime horaSaida, const std::string& origem, const std::string& destino,
                       const std::string& embarque, const std::string& desembarque);
    CupomVerificado VerificarCupom(int versao, const std::string& cupom, const std::string& agencia,
                                   int32_t pessoa, bool vendaEmAberto);

    platform::Connection* FConexao = nullptr;
};
