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
//   uSMDescontoRegra.cpp       rule searches (BuscarRegra, Buscar, the priced fare,
//                              BuscarDescontoTarifa, LinhaDescontoRecurso, the recorded items)
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Tarifa.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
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

    // ---- Rule searches ----
    // The priced fare of the own pricing rules into DescBusca.Efetivo (Limite cleared,
    // Autorizado 0, Tipos not looked at); true when it is above 0.
    bool Buscar(TDescontoBusca& DescBusca);
    // The rule of the kind Tipo into DescBusca.Efetivo ("Efetivo" exactly) or
    // DescBusca.Limite (any other kind); the routine's "no rule" row changes nothing.
    // Desconto is neither read nor written.
    void BuscarRegra(const std::string& Tipo, TKaDescontoRegra& Desconto, TDescontoBusca& DescBusca);
    // The kinds DescontoBusca.Tipos names ("dtEfetivo", "dtLimite", "dtAutorizado",
    // "dtEfetivo,dtLimite"); never raises: any failure answers false.
    bool BuscarDescontoTarifa(TTarifaDesconto& DescBusca);
    bool BuscarDescontoTarifa_v2(TTarifaDesconto_v2& DescBusca);
    // The priced fare: read in a transaction level of its own (a savepoint inside the
    // caller's transaction, never committing it); a failure rolls back that level alone
    // and raises "Error Message: " and the cause.
    void BuscarRegraPrecificacao(TKaDescontoRegra& Desconto, TDescontoBusca& DescBusca);
    platform::Currency TarifaPrecificacao(TDescontoBusca& DescBusca);
    // Whether the active route segment of the line with these stations (either way) has
    // the net ("Líquida", eLiquida) or the full ("Cheia") fare type.
    bool LinhaDescontoRecurso(const std::string& pLinha, const std::string& pOrigem, const std::string& pDestino,
                              const std::string& pEmbarque, const std::string& pDesembarque, bool eLiquida);
    // The progressive discount of Desconto.Tarifa under the rule DesctoEfetivo: with an
    // answer, Tarifa and DescEfetivo (and in _v2 TarifaReal, TarifaPromocional,
    // DesctoEfetivoValor) become the routine's; without one nothing changes.
    void CalcularDesconto(TDesctoProgressivo& Desconto);
    void CalcularDesconto_v2(TDesctoProgressivo_v2& Desconto);
    // The per-seat discounts ("Efetivo") of the search's trip, as a data packet.
    platform::Variant ListaDescontoPorPoltrona(TDescontoBusca& pDesconto);
    // The discount items recorded on a ticket, on the read connection.
    platform::Variant VerificarCarregarDesconto(const std::string& Empresa, const std::string& Modelo,
                                                const std::string& Serie, const std::string& Bilhete);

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

    // The women's-day coupon (Parametro CupomDescontoDiaMulher) as a data packet; an
    // unassigned value when the coupon has no row; "Cupom não encontrado" without a code.
    platform::Variant BuscarCupomDiaDaMulher();
    // The newest automatic coupon for a gender at an agency and travel date, as a data
    // packet (empty when none).
    platform::Variant BuscarCupomPorGenero(const std::string& sGenero, TDateTime pDataViagem,
                                           int32_t pSeccionamento_Id);
    platform::Variant BuscarCupomPorGeneroV2(const std::string& sGenero, TDateTime pDataViagem,
                                             int32_t pSeccionamento_Id, bool eAplicarSobreDesconto);
    // The coupon uses recorded on a ticket, as a data packet.
    platform::Variant CupomDescontoPassagem(const std::string& sEmpresa, const std::string& sModelo,
                                            const std::string& sSerie, const std::string& sBilhete);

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
    void ConsultarRegra(const std::string& Tipo, const TDescontoBusca& b, bool privada, TKaDescontoRegra& destino);
    platform::Currency PrecoPrecificado(const TDescontoBusca& b);
    platform::Variant CupomPorGenero(bool v2, const std::string& genero, TDateTime dataViagem, int32_t agencia,
                                     bool aplicarSobreDesconto);
    CupomVerificado VerificarCupom(int versao, const std::string& cupom, const std::string& agencia,
                                   int32_t pessoa, bool vendaEmAberto);

    platform::Connection* FConexao = nullptr;
};
