// uDadosReferencia: the reference data that the sale, boarding, BP-e, refund, stock and
// schedule code of many modules asks by a key: agencies, users, states, ticket types, the
// BP-e issuer and form series, promotional rules, the loyalty rule, a ticket's regulator and
// history, the web license gateway. Free functions on the connection the caller passes
// (the caller states write or read: a look-up inside a recording's transaction must see
// it); each runs its own statement, keeps nothing and caches nothing. It sits beside the
// service object, not in it, so that modules down to stock and schedules reach the data
// without the object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/uTipo_Passagem.h"  // TBPe_Bilhete
#include "base/uTipo_Tarifa.h"    // TFidelidade
#include "base/uUtil.h"           // TKaPassagemGateway
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

namespace platform {
class Connection;
class Query;
}  // namespace platform

namespace dadosreferencia {

// ---- Users ----
// Whether the user holds the point-of-sale ("ZUVIVO") permission: a row of its profile or
// its own, unless its own row blocks it. Raises kMsgPerfilUsuarioIndeterminado when the
// user has no profile.
bool VerificarPermissao(platform::Connection& c, const std::string& Permissao, int32_t IdUser);
std::string Usuario_Nome(platform::Connection& c, int32_t pId);
int32_t Usuario_Id_CodigoSAT(platform::Connection& c, const std::string& pCodigoSAT);

// ---- Agencies and states ----
std::string Seccionamento_Codigo(platform::Connection& c, int32_t pId);
std::string Seccionamento_Descricao(platform::Connection& c, const std::string& pCodigo);  // "code - name"
std::string UF_Seccionamento(platform::Connection& c, const std::string& pAgencia);
std::string Seccionamento_Codigo_Pdv(platform::Connection& c, int32_t pTerminal_Id);
int32_t Seccionamento_Id(platform::Connection& c, const std::string& pCodigo);
// The agency's local time now (by id; by code, the first agency of that code).
platform::TDateTime DataHoraSeccionamento(platform::Connection& c, int32_t Agencia);
platform::TDateTime DataHoraSeccionamento(platform::Connection& c, const std::string& AgenciaCodigo);
// The company under which the agency issues vouchers; raises when none is configured.
std::string Empresa_CodigoVoucher(platform::Connection& c, const std::string& sSeccionamento_Codigo);
double AliquotaUF(platform::Connection& c, const std::string& pUF);

// ---- Ticket types and tickets ----
std::string TipoBilhete_Descricao(platform::Connection& c, const std::string& pTipoBilh);
std::string RetornaOrgaoReguladorPassagem(platform::Connection& c, int32_t pPassagem_Id);
// Whether the company boards electronically at the agency (the issuing agency when the
// global parameter says so, else the boarding one).
bool VerificarEmissaoTaxaVirtual(platform::Connection& c, const std::string& pEmpresa,
                                 const std::string& pAgenciaEmbarque, const std::string& pAgenciaEmitente);
// Appends Texto as the ticket's next history entry on pConexao, through the locked history
// writer; id 0 or an unknown ticket writes nothing and raises nothing.
void GravarHistoricoPassagem(int32_t Passagem_Id, const std::string& Texto, platform::Connection* pConexao);

// ---- BP-e issuer and form series ----
// The id of the company that issues the BP-e of this company at this agency; 0 when none.
int32_t BPe_ConsEmpresaEmitente(platform::Connection& c, const std::string& pEmpresa_Codigo,
                                const std::string& pSeccionamento_Codigo);
bool BPeHabilitado_EmpresaSeccionamento(platform::Connection& c, const std::string& pEmpresa_Codigo,
                                        const std::string& pSeccionamento_Codigo);
// Series and number of the next form (a new object in every case, empty fields when the
// series routine answers nothing). Model "BPE" is keyed by the agency (and the state of
// origin in the UF form); a lock conflict goes up as it is, any other failure raises
// "SMVendas.BPe_CalcularSerieBilhete - " and the cause.
std::unique_ptr<TBPe_Bilhete> BPe_CalcularSerieBilhete(platform::Connection& c, const std::string& pAgencia,
                                                       const std::string& pEmpresa, const std::string& pModelo);
std::unique_ptr<TBPe_Bilhete> BPe_CalcularSerieBilheteUF(platform::Connection& c, const std::string& pAgencia,
                                                         const std::string& pEmpresa, const std::string& pModelo,
                                                         const std::string& pUFOrigem);

// ---- Promotional sale rules and loyalty ----
// The confirmed promotional sale rule of that id joined to its ticket type, as a data packet
// (integer PermitirDescontoFaixaEtaria, PermitirAplicarDesconto, DescontoTipo,
// IncluirTaxaEmbarque, IncluirSeguro, IncluirPedagio, IncluirOutros, the amount or percentage
// DescontoValor and the text BilheteMensagem); no row when there is none.
platform::Variant VendaBilheteAcaoPromocional(platform::Connection& c, int32_t pVendaBilhete_Id);
// The same statement bound on a query of the given connection and opened, for the callers in
// process that read its first row.
void AbrirVendaBilheteAcaoPromocional(platform::Query& q, platform::Connection* c, int32_t pVendaBilhete_Id);
// The loyalty rule of the sale and trip (an empty rule when none applies).
void ConsRegraFidalidade(platform::Connection& c, platform::TDateTime pVendaData, platform::TDateTime pViagemData,
                         int32_t pLinha_Id, int32_t pHorario_Id, int32_t pViagem_Id, int32_t pAgencia_Id,
                         const std::string& pOrigemCodigo, const std::string& pDestinoCodigo,
                         const std::string& pEmbarqueCodigo, const std::string& pDesembarqueCodigo,
                         TFidelidade& Fidelidade);

// ---- Gateways ----
// The web platform's license gateway row (the later active "license" row); logs a missing
// row, logs and raises a database error; never logs the token.
TKaPassagemGateway LicencaHashKaPassagem(platform::Connection& c);

}  // namespace dadosreferencia
