// uSMVendasFaceConsultas: the published read-only queries and checks of the sales module,
// each a forward to the session's TConsultasVenda (recording/uConsultasVenda.h).
#include <memory>

#include "sales/recording/uConsultasVenda.h"
#include "sales/uSMVendas.h"

// Ties published names to the sales queries and checks through TSMVendas methods that hold no
// logic of their own. PublishConsultas and PublishChecagens fill the method table; the method
// named in an entry passes its arguments unchanged to the object returned by ConsultasVenda() and
// hands back its result. That object is built on first use and kept in FConsultas, so later calls
// share one instance and whatever state it holds. If its construction throws, FConsultas stays
// empty and the next call tries again. The returned reference is valid only while FConsultas keeps
// that object.
TConsultasVenda& TSMVendas::ConsultasVenda() {
    if (!FConsultas) FConsultas = std::make_unique<TConsultasVenda>();
    return *FConsultas;
}

// Publishes the lookups that return data: a Variant, a number, an amount or a string. None of them
// returns bool or has an Out parameter, so the return value is the whole answer. An entry pairs
// the public name with a member pointer and the parameter names in the order of the C++ signature.
// Defining another forward below does not publish it; it needs an entry as well.
void TSMVendas::PublishConsultas(platform::rpc::MethodTable<TSMVendas>& t) {
    t.Publish("CarregarPassagens", &TSMVendas::CarregarPassagens, {"Venda_Id"}).Reads();
    t.Publish("CarregarPassagensCancelamento", &TSMVendas::CarregarPassagensCancelamento, {"Venda_Id"}).Reads();
    // The parameter is pVenda_Id here but Venda_Id in the entries on either side. These strings
    // are part of what the table publishes, so evening out the prefixes would change the interface
    // and not just the style.
    t.Publish("CarregarPassagensCanceladas", &TSMVendas::CarregarPassagensCanceladas, {"pVenda_Id"}).Reads();
    t.Publish("CarregarPassagensDaVenda", &TSMVendas::CarregarPassagensDaVenda, {"Venda_Id"}).Reads();
    t.Publish("CarregarPassagensVendaPorCliente", &TSMVendas::CarregarPassagensVendaPorCliente,
              {"AVenda_Id", "APagamentoParcial"}).Reads();
    t.Publish("CarregarDadosVendaPendentePDV", &TSMVendas::CarregarDadosVendaPendentePDV, {"iVenda_Id"}).Reads();
    t.Publish("CarregarPassagem50", &TSMVendas::CarregarPassagem50, {"pPassagem_Id"}).Reads();
    // A ticket is addressed by four strings in a fixed order. The first name varies:
    // Empresa_Codigo here, Empresa in the next two entries and pEmpresa for ValorTarifaPassagem,
    // so a name list should not be copied between entries unchecked.
    t.Publish("BuscarPassagem", &TSMVendas::BuscarPassagem, {"Empresa_Codigo", "Modelo", "Serie", "Bilhete"}).Reads();
    t.Publish("BuscarPassagemConfirmacao", &TSMVendas::BuscarPassagemConfirmacao,
              {"Empresa", "Modelo", "Serie", "Bilhete"}).Reads();
    t.Publish("BuscarDadosDaPassagem", &TSMVendas::BuscarDadosDaPassagem, {"Empresa", "Modelo", "Serie", "Bilhete"}).Reads();
    t.Publish("ValorTarifaPassagem", &TSMVendas::ValorTarifaPassagem, {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    t.Publish("CarregarHorarioId", &TSMVendas::CarregarHorarioId, {"pPassagem_Id"}).Reads();
    t.Publish("VerificarVenda", &TSMVendas::VerificarVenda, {"Agencia_Id", "Agente_Id", "Usuario_Id"}).Reads();
    t.Publish("VinculosTiposPassagem", &TSMVendas::VinculosTiposPassagem, {"iPassagem_Id"}).Reads();
    t.Publish("VinculosPassagem", &TSMVendas::VinculosPassagem, {"iPassagem_Id"}).Reads();
    t.Publish("RetornaNumeroCCE", &TSMVendas::RetornaNumeroCCE, {"pPassagem_Id"}).Reads();
    t.Publish("RetornaNumeroCRE", &TSMVendas::RetornaNumeroCRE, {"pPassagem_Id"}).Reads();
    t.Publish("RetornaNumeroDAV", &TSMVendas::RetornaNumeroDAV, {"pPassagem_Id"}).Reads();
    t.Publish("RetornaTipoVenda", &TSMVendas::RetornaTipoVenda, {"pVenda_Id"}).Reads();
    t.Publish("Viagem_IdHorarioConexao", &TSMVendas::Viagem_IdHorarioConexao, {"Viagem_Id"}).Reads();
    t.Publish("SeccionamentoApiKey", &TSMVendas::SeccionamentoApiKey, {"Codigo"}).Reads();
    t.Publish("VerificarEmpresaLinha", &TSMVendas::VerificarEmpresaLinha, {"Linha"}).Reads();
    t.Publish("VerificarEmpresaAnteriorLinha", &TSMVendas::VerificarEmpresaAnteriorLinha, {"Linha"}).Reads();
    t.Publish("ConsultarUFReducaoBaseCalculoICMS", &TSMVendas::ConsultarUFReducaoBaseCalculoICMS, {"Sigla"}).Reads();
    t.Publish("VendaBilheteAcaoPromocional", &TSMVendas::VendaBilheteAcaoPromocional, {"pId"}).Reads();
}

// Publishes the checks. Most of them answer with a bool, but six do not:
// VendaPendentePassagemUsuario, VerificarTipoDeBilhete and CalcTipLin return a string,
// VerificarSeccionamentoContrato and VerificaVendaParcelamentoExcecao an int32_t, and
// VerificarAtendimentoViagemDeTurismoIdaEVolta a Variant. Unlike the other group, this one has
// entries with Out parameters.
void TSMVendas::PublishChecagens(platform::rpc::MethodTable<TSMVendas>& t) {
    using platform::rpc::Out;
    t.Publish("VendaPendente", &TSMVendas::VendaPendente, {"iVenda_Id"}).Reads();
    t.Publish("VendaPendentePassagem", &TSMVendas::VendaPendentePassagem, {"sCodigo", "sModelo", "sSerie", "sBilhete"}).Reads();
    t.Publish("VendaPendentePassagemUsuario", &TSMVendas::VendaPendentePassagemUsuario,
              {"sCodigo", "sModelo", "sSerie", "sBilhete"}).Reads();
    t.Publish("VerificarVendaItemTransferencia", &TSMVendas::VerificarVendaItemTransferencia,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    t.Publish("ValidarVendaPassagemCancelada", &TSMVendas::ValidarVendaPassagemCancelada, {"pVenda_Id"}).Reads();
    t.Publish("BilheteECFEmAberto", &TSMVendas::BilheteECFEmAberto, {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    t.Publish("ExistePassagemEmAberto", &TSMVendas::ExistePassagemEmAberto, {"iPassagem_Id"}).Reads();
    t.Publish("VerificarVendaCasada", &TSMVendas::VerificarVendaCasada, {"pPassagem_Id"}).Reads();
    t.Publish("ValidarPassagemComCupomDesconto", &TSMVendas::ValidarPassagemComCupomDesconto, {"pPassagem_Id"}).Reads();
    t.Publish("VerificaSeExistePassagemComponente", &TSMVendas::VerificaSeExistePassagemComponente,
              {"iPassagem_Id", "sTipo"}).Reads();
    t.Publish("VerificaSeExistePassagemVinculo", &TSMVendas::VerificaSeExistePassagemVinculo, {"pPassagem_Id"}).Reads();
    t.Publish("ValidarPassagemCarroEmTransito", &TSMVendas::ValidarPassagemCarroEmTransito, {"iPassagem_Id"}).Reads();
    t.Publish("VerificarTipoDeBilhete", &TSMVendas::VerificarTipoDeBilhete,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    t.Publish("TipoBilheteIdoso", &TSMVendas::TipoBilheteIdoso, {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    // This entry and the three after it form a family. The Embarque variants add Embarque_Id, and
    // the two spelled Emite also take the ticket type code and the fare.
    t.Publish("VerificaSeEmiteBPe", &TSMVendas::VerificaSeEmiteBPe,
              {"Agencia_Id", "Viagem_Id", "TipoBilhete_Codigo", "Tarifa"}).Reads();
    t.Publish("VerificaSeEmiteBPeEmbarqueTipoBilhete", &TSMVendas::VerificaSeEmiteBPeEmbarqueTipoBilhete,
              {"Agencia_Id", "Embarque_Id", "Viagem_Id", "TipoBilhete_Codigo", "Tarifa"}).Reads();
    // Differs from VerificaSeEmiteBPe by a single letter, yet takes no ticket type or fare. The
    // spelling is part of the published name, so changing it would break callers that use it.
    t.Publish("VerificaSeEmitiBPe", &TSMVendas::VerificaSeEmitiBPe, {"Agencia_Id", "Viagem_Id"}).Reads();
    t.Publish("VerificaSeEmitiBPeEmbarque", &TSMVendas::VerificaSeEmitiBPeEmbarque,
              {"Agencia_Id", "Embarque_Id", "Viagem_Id"}).Reads();
    // Out marks the names whose arguments are non-const references in the signature, through which
    // values travel back. Four strings go in and five values come out beside the bool, so the
    // marks must stay in step with the signature when either changes.
    t.Publish("ExisteEmissaoVoucher", &TSMVendas::ExisteEmissaoVoucher,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", Out("pEmpresaBPe"), Out("pModeloBPe"), Out("pSerieBPe"),
               Out("pBilheteBPe"), Out("pPassagem_Id")}).Reads();
    // Starts from one voucher id instead of four strings, but has the same five outputs in the
    // same order as ExisteEmissaoVoucher.
    t.Publish("ExisteEmissaoVoucherId", &TSMVendas::ExisteEmissaoVoucherId,
              {"pVoucher_Id", Out("pEmpresaBPe"), Out("pModeloBPe"), Out("pSerieBPe"), Out("pBilheteBPe"),
               Out("pPassagem_Id")}).Reads();
    t.Publish("VerificarRodoviario", &TSMVendas::VerificarRodoviario, {"Seccionamento_Id"}).Reads();
    t.Publish("VerificarSeccionamentoContrato", &TSMVendas::VerificarSeccionamentoContrato, {"Codigo", "DataOperacao"}).Reads();
    t.Publish("CalcTipLin", &TSMVendas::CalcTipLin, {"Origem", "Destino"}).Reads();
    t.Publish("VerificaVendaParcelamentoExcecao", &TSMVendas::VerificaVendaParcelamentoExcecao,
              {"Agencia_Id", Out("iVendaParcelamentoExcecao_Id")}).Reads();
    t.Publish("VerificarAtendimentoViagemDeTurismoIdaEVolta", &TSMVendas::VerificarAtendimentoViagemDeTurismoIdaEVolta,
              {"Venda_Id"}).Reads();
}

// The forwards for PublishChecagens come first; those for PublishConsultas start at
// CarregarPassagens. Ids are passed on as given: zero or negative values are not filtered here, so
// their outcome is decided in TConsultasVenda.
bool TSMVendas::VendaPendente(int32_t iVenda_Id) { return ConsultasVenda().VendaPendente(iVenda_Id); }

// All four parts have the same type, so two swapped arguments would still compile and ask about a
// different key. The signature, the published name list and the forward must keep one order.
bool TSMVendas::VendaPendentePassagem(const std::string& sCodigo, const std::string& sModelo, const std::string& sSerie,
                                      const std::string& sBilhete) {
    return ConsultasVenda().VendaPendentePassagem(sCodigo, sModelo, sSerie, sBilhete);
}

// Takes the same key as VendaPendentePassagem but returns a string, so a caller has to look at the
// text instead of testing for true.
std::string TSMVendas::VendaPendentePassagemUsuario(const std::string& sCodigo, const std::string& sModelo,
                                                    const std::string& sSerie, const std::string& sBilhete) {
    return ConsultasVenda().VendaPendentePassagemUsuario(sCodigo, sModelo, sSerie, sBilhete);
}

bool TSMVendas::VerificarVendaItemTransferencia(const std::string& pEmpresa, const std::string& pModelo,
                                                const std::string& pSerie, const std::string& pBilhete) {
    return ConsultasVenda().VerificarVendaItemTransferencia(pEmpresa, pModelo, pSerie, pBilhete);
}

// The bool is handed back without being inverted. Whether true means accepted or refused is
// settled in TConsultasVenda, so check there before relying on the name.
bool TSMVendas::ValidarVendaPassagemCancelada(int32_t pVenda_Id) {
    return ConsultasVenda().ValidarVendaPassagemCancelada(pVenda_Id);
}

bool TSMVendas::BilheteECFEmAberto(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                   const std::string& pBilhete) {
    return ConsultasVenda().BilheteECFEmAberto(pEmpresa, pModelo, pSerie, pBilhete);
}

bool TSMVendas::ExistePassagemEmAberto(int32_t iPassagem_Id) {
    return ConsultasVenda().ExistePassagemEmAberto(iPassagem_Id);
}

bool TSMVendas::VerificarVendaCasada(int32_t pPassagem_Id) {
    return ConsultasVenda().VerificarVendaCasada(pPassagem_Id);
}

bool TSMVendas::ValidarPassagemComCupomDesconto(int32_t pPassagem_Id) {
    return ConsultasVenda().ValidarPassagemComCupomDesconto(pPassagem_Id);
}

// The one check by ticket id that needs a second value. sTipo is forwarded exactly as received,
// with no trimming, case change or test for empty.
bool TSMVendas::VerificaSeExistePassagemComponente(int32_t iPassagem_Id, const std::string& sTipo) {
    return ConsultasVenda().VerificaSeExistePassagemComponente(iPassagem_Id, sTipo);
}

bool TSMVendas::VerificaSeExistePassagemVinculo(int32_t pPassagem_Id) {
    return ConsultasVenda().VerificaSeExistePassagemVinculo(pPassagem_Id);
}

bool TSMVendas::ValidarPassagemCarroEmTransito(int32_t iPassagem_Id) {
    return ConsultasVenda().ValidarPassagemCarroEmTransito(iPassagem_Id);
}

std::string TSMVendas::VerificarTipoDeBilhete(const std::string& pEmpresa, const std::string& pModelo,
                                              const std::string& pSerie, const std::string& pBilhete) {
    return ConsultasVenda().VerificarTipoDeBilhete(pEmpresa, pModelo, pSerie, pBilhete);
}

bool TSMVendas::TipoBilheteIdoso(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                 const std::string& pBilhete) {
    return ConsultasVenda().TipoBilheteIdoso(pEmpresa, pModelo, pSerie, pBilhete);
}

bool TSMVendas::VerificaSeEmiteBPe(int32_t Agencia_Id, int32_t Viagem_Id, const std::string& TipoBilhete_Codigo,
                                   platform::Currency Tarifa) {
    return ConsultasVenda().VerificaSeEmiteBPe(Agencia_Id, Viagem_Id, TipoBilhete_Codigo, Tarifa);
}

// Three int32_t ids stand in a row, so the compiler cannot catch a mix-up. The order is agency,
// embarque, viagem, followed by the type code and the fare.
bool TSMVendas::VerificaSeEmiteBPeEmbarqueTipoBilhete(int32_t Agencia_Id, int32_t Embarque_Id, int32_t Viagem_Id,
                                                      const std::string& TipoBilhete_Codigo,
                                                      platform::Currency Tarifa) {
    return ConsultasVenda().VerificaSeEmiteBPeEmbarqueTipoBilhete(Agencia_Id, Embarque_Id, Viagem_Id,
                                                                  TipoBilhete_Codigo, Tarifa);
}

bool TSMVendas::VerificaSeEmitiBPe(int32_t Agencia_Id, int32_t Viagem_Id) {
    return ConsultasVenda().VerificaSeEmitiBPe(Agencia_Id, Viagem_Id);
}

// The extra id goes in the middle, not at the end. With agency 7 and viagem 30, VerificaSeEmitiBPe
// takes (7, 30), while this method with embarque 12 takes (7, 12, 30); passing (7, 30, 12) would
// compile and ask about the wrong pair.
bool TSMVendas::VerificaSeEmitiBPeEmbarque(int32_t Agencia_Id, int32_t Embarque_Id, int32_t Viagem_Id) {
    return ConsultasVenda().VerificaSeEmitiBPeEmbarque(Agencia_Id, Embarque_Id, Viagem_Id);
}

// The five references go straight through to the query, and nothing here clears or presets them.
// What they hold after a false result therefore depends on TConsultasVenda and on the caller's
// initial values, so test the bool before using them.
bool TSMVendas::ExisteEmissaoVoucher(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                     const std::string& pBilhete, std::string& pEmpresaBPe, std::string& pModeloBPe,
                                     std::string& pSerieBPe, std::string& pBilheteBPe, int32_t& pPassagem_Id) {
    return ConsultasVenda().ExisteEmissaoVoucher(pEmpresa, pModelo, pSerie, pBilhete, pEmpresaBPe, pModeloBPe,
                                                 pSerieBPe, pBilheteBPe, pPassagem_Id);
}

bool TSMVendas::ExisteEmissaoVoucherId(int32_t pVoucher_Id, std::string& pEmpresaBPe, std::string& pModeloBPe,
                                       std::string& pSerieBPe, std::string& pBilheteBPe, int32_t& pPassagem_Id) {
    return ConsultasVenda().ExisteEmissaoVoucherId(pVoucher_Id, pEmpresaBPe, pModeloBPe, pSerieBPe, pBilheteBPe,
                                                   pPassagem_Id);
}

bool TSMVendas::VerificarRodoviario(int32_t Seccionamento_Id) {
    return ConsultasVenda().VerificarRodoviario(Seccionamento_Id);
}

// Returns an int32_t in spite of the name. A caller that treats it as yes or no would compile,
// through implicit conversion, but lose the number.
int32_t TSMVendas::VerificarSeccionamentoContrato(const std::string& Codigo, TDateTime DataOperacao) {
    return ConsultasVenda().VerificarSeccionamentoContrato(Codigo, DataOperacao);
}

// Both ends are strings, so a reversed pair compiles. Origin comes first in the signature, the
// published list and the forward.
std::string TSMVendas::CalcTipLin(const std::string& Origem, const std::string& Destino) {
    return ConsultasVenda().CalcTipLin(Origem, Destino);
}

// Two integers come back: the return value and the id written through the reference. They share a
// type but are separate results, so keep them apart when changing a caller.
int32_t TSMVendas::VerificaVendaParcelamentoExcecao(int32_t Agencia_Id, int32_t& iVendaParcelamentoExcecao_Id) {
    return ConsultasVenda().VerificaVendaParcelamentoExcecao(Agencia_Id, iVendaParcelamentoExcecao_Id);
}

// The return type needs the TSMVendas:: prefix because the class scope is only entered after the
// method's qualified name; in a parameter list Variant could stand alone.
TSMVendas::Variant TSMVendas::VerificarAtendimentoViagemDeTurismoIdaEVolta(int32_t Venda_Id) {
    return ConsultasVenda().VerificarAtendimentoViagemDeTurismoIdaEVolta(Venda_Id);
}

TSMVendas::Variant TSMVendas::CarregarPassagens(int32_t Venda_Id) {
    return ConsultasVenda().CarregarPassagens(Venda_Id);
}

TSMVendas::Variant TSMVendas::CarregarPassagensCancelamento(int32_t Venda_Id) {
    return ConsultasVenda().CarregarPassagensCancelamento(Venda_Id);
}

TSMVendas::Variant TSMVendas::CarregarPassagensCanceladas(int32_t pVenda_Id) {
    return ConsultasVenda().CarregarPassagensCanceladas(pVenda_Id);
}

TSMVendas::Variant TSMVendas::CarregarPassagensDaVenda(int32_t Venda_Id) {
    return ConsultasVenda().CarregarPassagensDaVenda(Venda_Id);
}

// The amount stays a platform::Currency all the way to the query. No conversion or range check
// takes place here, so a zero or negative value is passed on too.
TSMVendas::Variant TSMVendas::CarregarPassagensVendaPorCliente(int32_t AVenda_Id,
                                                               platform::Currency APagamentoParcial) {
    return ConsultasVenda().CarregarPassagensVendaPorCliente(AVenda_Id, APagamentoParcial);
}

TSMVendas::Variant TSMVendas::CarregarDadosVendaPendentePDV(int32_t iVenda_Id) {
    return ConsultasVenda().CarregarDadosVendaPendentePDV(iVenda_Id);
}

TSMVendas::Variant TSMVendas::CarregarPassagem50(int32_t pPassagem_Id) {
    return ConsultasVenda().CarregarPassagem50(pPassagem_Id);
}

TSMVendas::Variant TSMVendas::BuscarPassagem(const std::string& Empresa_Codigo, const std::string& Modelo,
                                             const std::string& Serie, const std::string& Bilhete) {
    return ConsultasVenda().BuscarPassagem(Empresa_Codigo, Modelo, Serie, Bilhete);
}

TSMVendas::Variant TSMVendas::BuscarPassagemConfirmacao(const std::string& Empresa, const std::string& Modelo,
                                                        const std::string& Serie, const std::string& Bilhete) {
    return ConsultasVenda().BuscarPassagemConfirmacao(Empresa, Modelo, Serie, Bilhete);
}

TSMVendas::Variant TSMVendas::BuscarDadosDaPassagem(const std::string& Empresa, const std::string& Modelo,
                                                    const std::string& Serie, const std::string& Bilhete) {
    return ConsultasVenda().BuscarDadosDaPassagem(Empresa, Modelo, Serie, Bilhete);
}

// Only the amount comes back, with no separate flag for a ticket that was not found. A caller that
// needs to tell the two apart cannot do so from this signature alone.
platform::Currency TSMVendas::ValorTarifaPassagem(const std::string& pEmpresa, const std::string& pModelo,
                                                  const std::string& pSerie, const std::string& pBilhete) {
    return ConsultasVenda().ValorTarifaPassagem(pEmpresa, pModelo, pSerie, pBilhete);
}

int32_t TSMVendas::CarregarHorarioId(int32_t pPassagem_Id) { return ConsultasVenda().CarregarHorarioId(pPassagem_Id); }

// Takes agency, agent and user ids but no sale id, despite the name, and returns a Variant. The
// three ids share a type, so their order must be kept by hand.
TSMVendas::Variant TSMVendas::VerificarVenda(int32_t Agencia_Id, int32_t Agente_Id, int32_t Usuario_Id) {
    return ConsultasVenda().VerificarVenda(Agencia_Id, Agente_Id, Usuario_Id);
}

TSMVendas::Variant TSMVendas::VinculosTiposPassagem(int32_t iPassagem_Id) {
    return ConsultasVenda().VinculosTiposPassagem(iPassagem_Id);
}

TSMVendas::Variant TSMVendas::VinculosPassagem(int32_t iPassagem_Id) {
    return ConsultasVenda().VinculosPassagem(iPassagem_Id);
}

// This forward and the next two have identical signatures and differ only in the query they name.
// A copy-and-paste slip between CCE, CRE and DAV would compile, so check that both sides match
// after an edit.
int32_t TSMVendas::RetornaNumeroCCE(int32_t pPassagem_Id) { return ConsultasVenda().RetornaNumeroCCE(pPassagem_Id); }

int32_t TSMVendas::RetornaNumeroCRE(int32_t pPassagem_Id) { return ConsultasVenda().RetornaNumeroCRE(pPassagem_Id); }

int32_t TSMVendas::RetornaNumeroDAV(int32_t pPassagem_Id) { return ConsultasVenda().RetornaNumeroDAV(pPassagem_Id); }

std::string TSMVendas::RetornaTipoVenda(int32_t pVenda_Id) { return ConsultasVenda().RetornaTipoVenda(pVenda_Id); }

int32_t TSMVendas::Viagem_IdHorarioConexao(int32_t Viagem_Id) {
    return ConsultasVenda().Viagem_IdHorarioConexao(Viagem_Id);
}

std::string TSMVendas::SeccionamentoApiKey(const std::string& Codigo) {
    return ConsultasVenda().SeccionamentoApiKey(Codigo);
}

std::string TSMVendas::VerificarEmpresaLinha(const std::string& Linha) {
    return ConsultasVenda().VerificarEmpresaLinha(Linha);
}

// Same signature as VerificarEmpresaLinha, so calling the wrong one of the two compiles without
// complaint.
std::string TSMVendas::VerificarEmpresaAnteriorLinha(const std::string& Linha) {
    return ConsultasVenda().VerificarEmpresaAnteriorLinha(Linha);
}

TSMVendas::Variant TSMVendas::ConsultarUFReducaoBaseCalculoICMS(const std::string& Sigla) {
    return ConsultasVenda().ConsultarUFReducaoBaseCalculoICMS(Sigla);
}

TSMVendas::Variant TSMVendas::VendaBilheteAcaoPromocional(int32_t pId) {
    return ConsultasVenda().VendaBilheteAcaoPromocional(pId);
}
