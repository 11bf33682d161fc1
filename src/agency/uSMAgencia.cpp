// uSMAgencia: TSMAgencia's method table and the refund receipt (see uSMAgencia.h).
#include "agency/uSMAgencia.h"

#include "agency/uAgenciaSql.h"
#include "host/uContextoChamada.h"
#include "host/uDadosReferencia.h"
#include "platform/db/Query.h"

using platform::Variant;

// Registers each remote name with its method, its parameter names and its access: Reads for the
// methods declared as queries, Writes with the kinds of rule that apply and a sentence on what is
// checked before data changes. The table declares those checks and does not carry them out, so a
// check changed in a method needs its sentence changed here too. Names and their order are what
// callers see; keep them in step with the method's signature.
void TSMAgencia::Publish(platform::rpc::MethodTable<TSMAgencia>& t) {
    namespace rule = platform::rpc::rule;
    // Spells out what the shorter rule texts below mean by the back office: a principal holding
    // the user administration permission.
    constexpr const char* kRegraFechamento =
        "the closing's agency is the principal's, or the principal holds the user administration "
        "permission (the back office); every agency at once only for the back office";
    // The closing filter every list and total takes first.
#define FILTRO "Agencia_Codigo", "Agente_Codigo", "Empresa_Codigo", "DataInicio", "DataFim"
    // FILTRO expands to five names without braces of its own, which lets further names follow it
    // in the same list: this entry has seven parameters, the closing filter and then two more. The
    // macro has to stay defined until the last entry that uses it.
    t.Publish("ListarPassagemAgente", &TSMAgencia::ListarPassagemAgente, {FILTRO, "Cobrador", "ApenasCanceladas"})
        .Reads();
    t.Publish("ListarVendas", &TSMAgencia::ListarVendas, {FILTRO}).Reads();
    t.Publish("ListarPassagemVinculoAgente", &TSMAgencia::ListarPassagemVinculoAgente, {FILTRO}).Reads();
    t.Publish("ListarPassagemVinculoPorPassagem", &TSMAgencia::ListarPassagemVinculoPorPassagem, {"pPassagem_Id"})
        .Reads();
    t.Publish("ListarPassagensPorVenda", &TSMAgencia::ListarPassagensPorVenda, {"pVenda_id"}).Reads();
    // Published beside the entry without the suffix instead of replacing it, because the added
    // pSomenteBilhetesNormais changes the parameter list that callers of the first name rely on.
    t.Publish("ListarPassagensPorVenda_v2", &TSMAgencia::ListarPassagensPorVenda_v2,
              {"pVenda_id", "pSomenteBilhetesNormais"}).Reads();
    // Has no Empresa_Codigo between the agent and the dates, so FILTRO does not fit and the names
    // are written out.
    t.Publish("ListarPassagemCobrador", &TSMAgencia::ListarPassagemCobrador,
              {"Agencia_Codigo", "Agente_Codigo", "DataInicio", "DataFim", "MostrarPassSemDataCaixa", "Viagem_Id"})
        .Reads();
    t.Publish("ListarPassagemCobradorVenda", &TSMAgencia::ListarPassagemCobradorVenda, {"Venda_Id"}).Reads();
    t.Publish("ListarALPAgente", &TSMAgencia::ListarALPAgente, {FILTRO}).Reads();
    t.Publish("ListarALPDinheiro", &TSMAgencia::ListarALPDinheiro, {FILTRO}).Reads();
    t.Publish("ListarDescontoAgente", &TSMAgencia::ListarDescontoAgente, {FILTRO}).Reads();
    t.Publish("ListarEncomendaAgente", &TSMAgencia::ListarEncomendaAgente, {FILTRO}).Reads();
    t.Publish("ListarOcorrenciaAgente", &TSMAgencia::ListarOcorrenciaAgente, {FILTRO, "Tipo"}).Reads();

    t.Publish("ListarCartoesTEFAgente", &TSMAgencia::ListarCartoesTEFAgente, {FILTRO}).Reads();
    // Four names and not FILTRO: the company is left out here as well, unlike in
    // ListarCartoesTEFAgente just above.
    t.Publish("ListarCartoesTEFCobrador", &TSMAgencia::ListarCartoesTEFCobrador,
              {"Agencia_Codigo", "Agente_Codigo", "DataInicio", "DataFim"}).Reads();
    t.Publish("ListarCartoesTEFAgenteCancelamento", &TSMAgencia::ListarCartoesTEFAgenteCancelamento, {FILTRO}).Reads();
    t.Publish("ListarCartoesPOSAgente", &TSMAgencia::ListarCartoesPOSAgente, {FILTRO}).Reads();
    t.Publish("ListarChequesAgente", &TSMAgencia::ListarChequesAgente, {FILTRO}).Reads();
    t.Publish("ListarPIXTEFAgente", &TSMAgencia::ListarPIXTEFAgente, {FILTRO}).Reads();
    t.Publish("ListarPIXTEFAgenteCancelamento", &TSMAgencia::ListarPIXTEFAgenteCancelamento, {FILTRO}).Reads();
    t.Publish("ListarCartoesPagamentoPorLink", &TSMAgencia::ListarCartoesPagamentoPorLink, {FILTRO}).Reads();
    t.Publish("ListarMovtoCartao", &TSMAgencia::ListarMovtoCartao,
              {"Agencia_Codigo", "Agencia_Tipo", "Sigla_UF", "DataInicio", "DataFim"}).Reads();
    // Drops Agencia_Tipo from the first version's list, which moves Sigla_UF from third to second
    // place. The two lists are not interchangeable.
    t.Publish("ListarMovtoCartao_v2", &TSMAgencia::ListarMovtoCartao_v2,
              {"Agencia_Codigo", "Sigla_UF", "DataInicio", "DataFim"}).Reads();
    t.Publish("ListarPlanosDeAcerto", &TSMAgencia::ListarPlanosDeAcerto, {"pPlanoAcerto_Id"}).Reads();

    t.Publish("ListarPassagemDevolucao", &TSMAgencia::ListarPassagemDevolucao, {FILTRO}).Reads();
    t.Publish("ListarPassagemDevolucaoCredito", &TSMAgencia::ListarPassagemDevolucaoCredito, {FILTRO}).Reads();
    t.Publish("ListarPassagemDevolucaoDinheiro", &TSMAgencia::ListarPassagemDevolucaoDinheiro, {FILTRO}).Reads();
    t.Publish("ListarPassagemDevolucaoSCDEmitido", &TSMAgencia::ListarPassagemDevolucaoSCDEmitido, {FILTRO}).Reads();
    t.Publish("ListarPassagemDevolucaoSCDBaixado", &TSMAgencia::ListarPassagemDevolucaoSCDBaixado, {FILTRO}).Reads();
    t.Publish("ListarVendaSubstituicao", &TSMAgencia::ListarVendaSubstituicao, {FILTRO}).Reads();
    t.Publish("ListarVendaSubstituicaoIsenta", &TSMAgencia::ListarVendaSubstituicaoIsenta, {FILTRO}).Reads();
    t.Publish("ListarVendaSubstituicaoRequisitada", &TSMAgencia::ListarVendaSubstituicaoRequisitada, {FILTRO}).Reads();
    t.Publish("ListarRemarcacaoAgente", &TSMAgencia::ListarRemarcacaoAgente, {FILTRO}).Reads();
    t.Publish("ListarPassagemDevolucaoSolicitacao", &TSMAgencia::ListarPassagemDevolucaoSolicitacao,
              {FILTRO, "eAgrupar"}).Reads();
    // This entry and the next spell the name pVenda_Id, while ListarPassagensPorVenda spells it
    // pVenda_id; making them alike would change a published name.
    t.Publish("ListarRemarcacaoPorVenda", &TSMAgencia::ListarRemarcacaoPorVenda, {"pVenda_Id"}).Reads();
    t.Publish("ListarSubstituicaoPorVenda", &TSMAgencia::ListarSubstituicaoPorVenda, {"pVenda_Id"}).Reads();

    t.Publish("ValorVendaEmDinheiroAgente", &TSMAgencia::ValorVendaEmDinheiroAgente, {FILTRO}).Reads();
    t.Publish("ValorVendaEmCreditoDigitalAgente", &TSMAgencia::ValorVendaEmCreditoDigitalAgente, {FILTRO}).Reads();
    t.Publish("ValorVendaEmCartaoKaMaisAgente", &TSMAgencia::ValorVendaEmCartaoKaMaisAgente, {FILTRO}).Reads();
    t.Publish("ValorMovimentoOcorrencia", &TSMAgencia::ValorMovimentoOcorrencia, {FILTRO}).Reads();
    t.Publish("ValorDevolucaoSubstituicaoAgente", &TSMAgencia::ValorDevolucaoSubstituicaoAgente, {FILTRO}).Reads();
    t.Publish("ValidarValorDevolucaoSubstituicaoAgente", &TSMAgencia::ValidarValorDevolucaoSubstituicaoAgente,
              {FILTRO}).Reads();
    t.Publish("QuantidadePassagemSubstituidaAgente", &TSMAgencia::QuantidadePassagemSubstituidaAgente,
              {FILTRO, "Cobrador"}).Reads();
    t.Publish("VerificarBilhetesComAgente", &TSMAgencia::VerificarBilhetesComAgente, {FILTRO}).Reads();

    t.Publish("ConsultarExtrato", &TSMAgencia::ConsultarExtrato, {"pConsultarExtrato"}).Reads();
    t.Publish("ConsultarExtratoTransacaoKacardDinheiro", &TSMAgencia::ConsultarExtratoTransacaoKacardDinheiro,
              {"pConsultarExtrato"}).Reads();
    t.Publish("ConsultarExtratoCarteiraDigital", &TSMAgencia::ConsultarExtratoCarteiraDigital, {"Pessoa_Id", "Opcao"})
        .Reads();
    t.Publish("ImprimirExtratoCarteiraDigital", &TSMAgencia::ImprimirExtratoCarteiraDigital, {"Pessoa_Id"}).Reads();
    // Owner speaks here of who pays, not of whose wallet it is: by the rule text a customer may be
    // paid at any agency. State covers the items paid. The lock named in the text matters because
    // two payouts at once could otherwise both find the same item unused.
    t.Publish("ConfirmarSaqueCarteiraDigital", &TSMAgencia::ConfirmarSaqueCarteiraDigital,
              {"cdsDados", "CarteiraDigital_Id", "Seccionamento_Id", "Usuario_Id"})
        .Writes(rule::Owner | rule::State,
                "the paying agency and user are the principal's own; each item paid is locked and must "
                "belong to the wallet, be unused, unexpired and hold the amount; any agency pays out a "
                "customer's wallet");
    // Declared a reader because it changes nothing, even though its first check runs on the write
    // connection.
    t.Publish("ImprimirDevolucao", &TSMAgencia::ImprimirDevolucao, {"Devolucao_Id"}).Reads();

    // The empty list means the call takes no parameters; the period belongs to the Filtro entry
    // that follows.
    t.Publish("VerificarNaoEmbarques", &TSMAgencia::VerificarNaoEmbarques, {}).Reads();
    t.Publish("VerificarNaoEmbarquesFiltro", &TSMAgencia::VerificarNaoEmbarquesFiltro,
              {"pDataInicial", "pDataFinal"}).Reads();

    // Owner alone: the agency and the user sent are compared with the principal, and ids that name
    // nothing are refused instead of opening a boarding that points nowhere.
    t.Publish("GravarEmbarque", &TSMAgencia::GravarEmbarque, {"Agencia_Id", "Viagem_Id", "Usuario_Id"})
        .Writes(rule::Owner,
                "the boarding agency and the opening user are the principal's own; an agency or trip id "
                "that names no row is refused");
    // The call carries no agency, so ownership is judged by the agency stored on the boarding.
    // That is why a boarding recording none is refused: there would be nothing to compare with the
    // principal.
    t.Publish("FecharEmbarque", &TSMAgencia::FecharEmbarque, {"Embarque_Id", "Usuario_Id"})
        .Writes(rule::Owner,
                "the boarding's agency is the principal's (a boarding recording none is refused) and the "
                "closing user is the principal");
    t.Publish("GravarEmbarqueSituacao", &TSMAgencia::GravarEmbarqueSituacao, {"Embarque_Id", "Usuario_Id", "Situacao"})
        .Writes(rule::Owner,
                "the boarding must exist (an id that names no boarding is refused), its agency is the "
                "principal's (a boarding recording none is refused) and the user is the principal");
    // State without Owner, since no id is passed that ownership could be judged by. By the rule
    // text a situation blocked 61 minutes ago goes back to pending if it is the latest of its
    // boarding; one blocked 59 minutes ago stays, and so does an older one that another situation
    // has followed.
    t.Publish("AjustarEmbarquesBloqueados", &TSMAgencia::AjustarEmbarquesBloqueados, {})
        .Writes(rule::State,
                "names no row: it only moves situations blocked for more than an hour, and still the "
                "latest of their boarding, back to pending");
    // A writer despite its name, because the consultation also returns long-blocked situations to
    // pending. Declaring it with Reads would hide that change of data.
    t.Publish("ConsultaEmbarqueAgencia", &TSMAgencia::ConsultaEmbarqueAgencia, {"Dados"})
        .Writes(rule::State,
                "writes only what AjustarEmbarquesBloqueados writes: situations blocked for more than an "
                "hour back to pending");
    t.Publish("ConsultaEmbarqueAgenciaBagagem", &TSMAgencia::ConsultaEmbarqueAgenciaBagagem, {"ADados"}).Reads();
    t.Publish("ConsultaVoucherConfigurado", &TSMAgencia::ConsultaVoucherConfigurado, {"Dados"}).Reads();
    t.Publish("ConsultaEmbarqueAgenciaBagagemItem", &TSMAgencia::ConsultaEmbarqueAgenciaBagagemItem,
              {"iEmbarque_Id", "iPassagem_Id"}).Reads();
    // State is added to Owner because being at the right agency is not enough: a changed tag has
    // to belong to the passenger named, and one tag form may not hang on two passengers.
    t.Publish("InformarEtiquetaEmbarqueAgencia", &TSMAgencia::InformarEtiquetaEmbarqueAgencia, {"ADados"})
        .Writes(rule::Owner | rule::State,
                "the boarding's agency is the principal's and the user the principal; a changed tag must "
                "be this passenger's and a tag form hangs on one passenger only");
    t.Publish("ExcluirEtiquetaEmbarqueAgencia", &TSMAgencia::ExcluirEtiquetaEmbarqueAgencia, {"ADados"})
        .Writes(rule::Owner,
                "the tag's boarding agency is the principal's (a tag whose boarding records none is "
                "refused) and the user is the principal");
    t.Publish("QuantidadeDeEtiquetasEmbarqueAgencia", &TSMAgencia::QuantidadeDeEtiquetasEmbarqueAgencia, {"ADados"})
        .Reads();
    t.Publish("ConsultarDesembarqueEtiquetaBagagem", &TSMAgencia::ConsultarDesembarqueEtiquetaBagagem,
              {"sCodigoDesembarque", "sEmpresa", "sModelo", "sSerie", "iNumero"}).Reads();
    // Ownership is measured differently from the other tag entries: by the agency where the ticket
    // alights, not by the one that boarded it. For a ticket from A to B the tag is hung at A and
    // taken off at B, so the boarding agency's rule would refuse the very agency that has to do
    // this.
    t.Publish("InformarEtiquetaDesembarqueAgencia", &TSMAgencia::InformarEtiquetaDesembarqueAgencia,
              {"iEmbarqueItemBagagem_Id", "iDesembarqueUsuario_Id", "dDesembarqueDataHora"})
        .Writes(rule::Owner,
                "the tag's ticket alights at the principal's agency (one recording no alighting agency "
                "is refused) and the user is the principal: the tag comes off at another agency than the "
                "one that hung it");
    t.Publish("ListarEmbarques", &TSMAgencia::ListarEmbarques, {"pUsuario_Id", "pDataInicial", "pDataFinal"}).Reads();

    // Declared a reader: the movement it works out is stored through RegistrarComissaoMovimento,
    // the writer that follows.
    t.Publish("ProcessarComissaoMovimento", &TSMAgencia::ProcessarComissaoMovimento,
              {"pSeccionamento_Id", "DataFechamento"}).Reads();
    t.Publish("RegistrarComissaoMovimento", &TSMAgencia::RegistrarComissaoMovimento,
              {"ComissaoMovimento", "Sessao", "MsgRetorno"})
        .Writes(rule::Permission,
                "the principal holds the user administration permission (commission runs are the back "
                "office's) and the session's user is the principal");
    // The name asks a question, but the entry is a writer: by its rule text it also completes
    // marks of partner agencies, which is why it needs the back office's permission.
    t.Publish("ExisteProcessamentoComissao", &TSMAgencia::ExisteProcessamentoComissao,
              {"pSeccionamento_Id", "pDataInicial", "pDataFinal", "pMsg"})
        .Writes(rule::Permission,
                "the principal holds the user administration permission: marks of partner agencies are "
                "completed by the back office");
    t.Publish("ConsultarComissaoMovimento", &TSMAgencia::ConsultarComissaoMovimento,
              {"pEmpresa_Id", "pSeccionamento_Id", "DataFechamentoInicial", "DataFechamentoFinal"}).Reads();
    t.Publish("VerificarComissaoMovimento", &TSMAgencia::VerificarComissaoMovimento,
              {"pEmpresa_Id", "pSeccionamento_Id", "DataFechamento"}).Reads();
    // Joins all three kinds of rule: whose movement it is, who may act for another agency, and how
    // much may still be paid. With 100 due and 70 already paid, 30 passes and 31 is refused. The
    // check runs under the movement's lock, since two payments of 30 at the same time could
    // otherwise both find 30 left.
    t.Publish("ComissaoMovimentoRegistrarValorPago", &TSMAgencia::ComissaoMovimentoRegistrarValorPago,
              {"pComissaoMovimento_Id", "pFechamentoParceiroItem_Id", "pUsuario_Id", "pComissaoValorAPagar"})
        .Writes(rule::Owner | rule::Permission | rule::State,
                "the paying day is a closing day of the movement's own agency, which is the principal's "
                "or the principal is the back office; the amount is positive and within what is left, "
                "checked under the movement's lock");
    t.Publish("RetornaComissaoPagaFechamentoParceiroItem", &TSMAgencia::RetornaComissaoPagaFechamentoParceiroItem,
              {"pFechamentoParceiroItem_Id"}).Reads();

    // A writer in spite of its name. By the rule text the closing's cash is built up from its
    // registered days, so an amount sent by the caller has no effect on it.
    t.Publish("VerificarFechamentoParceiro", &TSMAgencia::VerificarFechamentoParceiro, {"pDados"})
        .Writes(rule::Owner | rule::Permission,
                "the closing's agency is the principal's or the principal is the back office; the closing's "
                "cash starts at nothing and grows by each registered day's cash (the agency's rows), whatever "
                "the caller sends");
    // The day's cash and commission are worked out from the agency's sales and payments; what
    // `pDados` says about them does not count.
    t.Publish("RegistrarFechamentoParceiroItem", &TSMAgencia::RegistrarFechamentoParceiroItem, {"pDados"})
        .Writes(rule::Owner | rule::Permission,
                "the closing's agency is the principal's or the principal is the back office; the day's "
                "cash is the agency's cash sales of the day and its commission what was paid on it, "
                "whatever the caller sends");
    // Unlike the registration of a day, which replaces the commission sent, this one compares it:
    // a value that differs from what was paid on the day is refused.
    t.Publish("AtualizarFechamentoParceiroItem", &TSMAgencia::AtualizarFechamentoParceiroItem, {"pDados"})
        .Writes(rule::Owner | rule::Permission,
                "the day's closing agency is the principal's or the principal is the back office; the "
                "commission must be what was paid on the day");
    t.Publish("AtualizarFechamentoParceiro", &TSMAgencia::AtualizarFechamentoParceiro, {"pDados"})
        .Writes(rule::Owner | rule::Permission, kRegraFechamento);
    // Also a writer under a name that suggests a check. The condition that a balance is not yet
    // carried, tested under the locks, keeps one negative balance from being charged to two later
    // closings.
    t.Publish("VerificarSaldoAnteriorFechamentoParceiro", &TSMAgencia::VerificarSaldoAnteriorFechamentoParceiro,
              {"pFechamentoParceiro_Id"})
        .Writes(rule::Owner | rule::Permission | rule::State,
                "the closing's agency is the principal's or the principal is the back office; only "
                "negative balances of earlier closings of that agency not yet carried, under their locks");
    t.Publish("ConsultarFechamentoParceiro", &TSMAgencia::ConsultarFechamentoParceiro, {"pDados"}).Reads();
    t.Publish("ConsultarFechamentoParceiroItem", &TSMAgencia::ConsultarFechamentoParceiroItem, {"pDados"}).Reads();
    t.Publish("ConsultarFechamentoParceiroBoletoGerado", &TSMAgencia::ConsultarFechamentoParceiroBoletoGerado,
              {"pDados"}).Reads();
    t.Publish("RetornarFechamentoParceiroSequencia", &TSMAgencia::RetornarFechamentoParceiroSequencia, {}).Reads();
    // The single use of a remittance number ties a bank slip to one closing; the entry is open to
    // the agency itself and to the back office.
    t.Publish("AtualizarFechamentoParceiroDadosBoleto", &TSMAgencia::AtualizarFechamentoParceiroDadosBoleto,
              {"pFechamento_Id", "pNumSequencia", "pCodigoBarras"})
        .Writes(rule::Owner | rule::Permission,
                "the closing's agency is the principal's or the principal is the back office; a "
                "remittance number is used once");
    t.Publish("VerificarSeccionamentoGlobusParceiro", &TSMAgencia::VerificarSeccionamentoGlobusParceiro,
              {"pAgencia_Codigo"}).Reads();
    t.Publish("ConsultarFechamentoParceiroDadosResponsavel", &TSMAgencia::ConsultarFechamentoParceiroDadosResponsavel,
              {"pPessoa_Id"}).Reads();
    t.Publish("ConsEscalaViagemMotorista", &TSMAgencia::ConsEscalaViagemMotorista,
              {"pViagem_id", "pViagemItemID_Origem", "pViagemItemID_Destino"}).Reads();
    t.Publish("ConsMotorista", &TSMAgencia::ConsMotorista, {"pViagem_id", "pViagemItemID_Origem", "pViagemItemID_Destino"})
        .Reads();
    t.Publish("ConsMotoristaDupla", &TSMAgencia::ConsMotoristaDupla, {"pViagem_id"}).Reads();
    t.Publish("ConsResumoViagem", &TSMAgencia::ConsResumoViagem, {"pViagem_id"}).Reads();
    t.Publish("ConsVeiculo", &TSMAgencia::ConsVeiculo, {"pViagem_id"}).Reads();

    t.Publish("RelatorioEstatisticaEncomendas", &TSMAgencia::RelatorioEstatisticaEncomendas,
              {"AgenciaEmitente_Codigo", "Linha_Codigo", "Sentido", "Horario", "DataSaida", "SomenteDestaAgencia"})
        .Reads();
    // Horario comes second here but fourth in the parcel statistics above, so the shared names
    // cannot be copied from one entry to the other by position.
    t.Publish("RelatorioEstatisticaPassageiros", &TSMAgencia::RelatorioEstatisticaPassageiros,
              {"AgenciaEmitente_Codigo", "Horario", "Linha_Codigo", "Sentido", "DataSaida", "SomenteEmbarque",
               "SomenteNoOnibus", "MostrarPassagemEstadual", "MostrarReservas"}).Reads();
    t.Publish("RelatorioListaEncomendas", &TSMAgencia::RelatorioListaEncomendas,
              {"AgenciaEmitente_Codigo", "Linha_Codigo", "Sentido", "Horario", "DataSaida", "SomenteDestaAgencia"})
        .Reads();
// Fifteen names shared by the two passenger lists. Like FILTRO it has no braces, and it is
// undefined as soon as both entries are written.
#define LISTA_VIAGEM "AgenciaEmitente_Codigo", "Horario", "DataSaida", "Linha_Codigo", "Sentido", "NumeroMapa", "Carro", \
        "Motorista_Codigo", "Motorista_Nome", "SomenteEmbarque", "SomenteNoOnibus", "MostrarReservas", \
        "MostrarPassagemEstadual", "AgenciaEmitente", "ImprimeTarifa"
    t.Publish("RelatorioListaPassageiros", &TSMAgencia::RelatorioListaPassageiros,
              {LISTA_VIAGEM, "CodigoEmbarqueDestino", "UsuarioSeccionamento_Id"}).Reads();
    // Twenty parameters against seventeen in the entry above. ImprimeTelefone goes in before
    // CodigoEmbarqueDestino, which moves from sixteenth to seventeenth place, and
    // UsuarioSeccionamento_Id stays last in both.
    t.Publish("RelatorioListaPassageirosNew", &TSMAgencia::RelatorioListaPassageirosNew,
              {LISTA_VIAGEM, "ImprimeTelefone", "CodigoEmbarqueDestino", "MostrarOrigemDestino",
               "MostrarTiposDePassagens", "UsuarioSeccionamento_Id"}).Reads();
#undef LISTA_VIAGEM

    t.Publish("VerificarPermissao", &TSMAgencia::VerificarPermissao, {"Permissao", "IdUser"}).Reads();
    t.Publish("SeccionamentoExpiraReserva", &TSMAgencia::SeccionamentoExpiraReserva, {"Codigo"}).Reads();
#undef FILTRO
}

// Works in two steps: a short check that the refund may be printed, then one large SELECT that
// computes every amount and text of the receipt in the database. The result has one row per
// ticket, with the refund's own data repeated on each row. Nothing is written, so the receipt can
// be printed again until the refund is tied to the till.
Variant TSMAgencia::ImprimirDevolucao(int32_t Devolucao_Id) {
    {
        // The check is read on the write connection, while the receipt itself comes from the read
        // connection. The refund's present state therefore does not depend on what the read
        // connection shows. The block ends this query before the second `q` is declared.
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        q->SetSQL("SELECT Confirmada, DataCaixa FROM VRK.DevolucaoPassagem WHERE Id = :Id");
        q->ParamByName("Id").SetAsInteger(Devolucao_Id);
        q->Open();
        // Eof is tested first, so no field is read from an empty result. An id that names no
        // refund gets the same message as an unconfirmed one.
        if (q->Eof() || q->FieldByName("Confirmada").AsInteger() != 1)
            throw platform::Exception("Este registro não foi confirmado.");
        // Any DataCaixa, whatever its date, blocks the receipt.
        if (!q->FieldByName("DataCaixa").IsNull())
            throw platform::Exception("Este registro já está vinculado ao caixa.");
    }
    // The pieces from here to `liquida` are SQL text, not values. They rely on the aliases D for
    // the refund, DPI for its item, P for the ticket and C for the ticket's complement, and they
    // are pasted both into the main SELECT and into `total`, so an alias renamed in one place must
    // be renamed in the other. C is a LEFT JOIN, hence IFNULL: without it a ticket lacking a
    // complement would have a NULL fare.
    const std::string base = "(IFNULL(P.Tarifa, 0) + IFNULL(C.IntermediacaoValor, 0) + IFNULL(C.TaxaServicoValor, 0))";
    // Insurance may stand on the ticket itself or be a separate linked ticket; both are added. Of
    // several links of Tipo 11 just the one with the lowest id counts, and a ticket without a link
    // adds 0.
    const std::string seguro =
        "(IFNULL(P.Seguro, 0) + IFNULL((SELECT PV.Tarifa FROM VRK.PassagemVinculo L JOIN DaRod.MSGPA50 PV ON PV.Id = "
        "L.Passagem_Id_Vinculada WHERE L.Passagem_Id_Principal = P.Id AND L.Tipo = 11 ORDER BY L.Id LIMIT 1), 0))";
    // SUM over no rows is NULL, so IFNULL turns a ticket without discounts into 0 and keeps the
    // whole formula from becoming NULL. The discount is matched by company, model, series and
    // number, with the ticket's model and series trimmed first.
    const std::string desconto =
        "IFNULL((SELECT SUM(DI.ValorDesconto) FROM DaRod.DescontoItem DI WHERE DI.Empresa = P.Codigo AND DI.Modelo = "
        "TRIM(P.Modelo) AND DI.Serie = TRIM(P.Serie) AND DI.Bilhete = P.Bilhete), 0)";
    // The boarding fee enters the sum when the refund is marked to give it back; otherwise it
    // counts as 0 and shows as 0 on the receipt.
    const std::string taxa = "IF(D.DevolverTaxaEmb = 1, IFNULL(P.TaxaEmb, 0), 0)";
    // With a base of 100, insurance 5, toll 3, ferry 2, a returned boarding fee of 4 and a
    // discount of 10, the gross amount is 104. The outer brackets are needed because the text is
    // placed inside further subtractions.
    const std::string bruta = "(" + base + " + " + seguro + " + IFNULL(P.Pedagio, 0) + IFNULL(P.Balsa, 0) + " +
                              taxa + " - " + desconto + ")";
    // The fine is worked out on the base alone: insurance, toll, ferry, boarding fee and discount
    // do not alter it. The function is named without a schema, so it is looked up in the
    // connection's current database.
    const std::string multa = "IF(D.CobrarMulta = 1, IFNULL(Func_DevolucaoCalculaMulta(" + base + "), 0), 0)";
    // Continuing the example, a gross 104 less a commission of 6, a stretch difference of 8 and a
    // fine of 5 leaves 85. In `total` below, the inner DPI, P and C hide the outer ones while D
    // still means the outer refund, which lets the same text add up all items. Rounding comes
    // after the sum: two items of 10.004 give 20.01, although each alone rounds to 10.00.
    const std::string liquida =
        "(" + bruta + " - IFNULL(DPI.Comissao, 0) - IFNULL(DPI.DiferencaTrecho, 0) - " + multa + ")";
    // The whole refund's net amount: the same formula over every item of the refund.
    const std::string total = "(SELECT ROUND(SUM(" + liquida + "), 2) FROM VRK.DevolucaoPassagemItem DPI JOIN DaRod.MSGPA50 P ON P.Id = "
            "DPI.MSGPA50_Id LEFT JOIN DaRod.MSGPA50Complemento C ON C.MSGPA50_Id = P.Id WHERE "
            "DPI.DevolucaoPassagem_Id = D.Id)";
    // The order of the CASE branches decides the title: a wallet entry wins, then agency and
    // invoice together, then agency alone, and the request is what remains. tipoRestituicao works
    // alike: with 20 in credit and 50 in cash it says CREDITO, and with no positive amount it is
    // NULL. A 16-digit card shows its first six and last four digits; without a matching card
    // payment GROUP_CONCAT is NULL, and so is the whole CartaoNumero text. GROUP BY Detalhes gives
    // one row per company, model, series and number.
    const std::string sql =
        "SELECT D.Id, D.Situacao, D.RestituirCarteiraDigital, "
        "CASE WHEN EXISTS(SELECT 1 FROM VRK.CarteiraDigitalItem CDI WHERE CDI.Tipo = 'Devolução' AND "
        "CDI.Referencia_Id = D.Id) THEN CONCAT('RECIBO DEVOLUÇÃO CRÉDITO DIGITAL N.', D.Numero) "
        "WHEN D.ValorRestituirViaAgencia > 0 AND D.ValorRestituirViaFatura > 0 THEN CONCAT('RECIBO "
        "REEMBOLSO/SOLICITAÇÃO N.', D.Numero) WHEN D.ValorRestituirViaAgencia > 0 THEN CONCAT('RECIBO DEVOLUÇÃO "
        "REEMBOLSO N.', D.Numero) ELSE CONCAT('RECIBO DEVOLUÇÃO SOLICITAÇÃO N.', D.Numero) END AS NumeroSituacao, "
        "CONCAT(IFNULL(DT.Descricao, ''), ' ( ', UPPER(IFNULL(D.Obs, '')), ' )') AS TipoDescricaoObs, "
        "UPPER(EmpPessoa.Nome) AS NomeEmpresa, IF(IFNULL(AgTicket.ApiKey, '') <> '', AgTicket.Nome, "
        "UPPER(EmpPessoa.NomeUsual)) AS NomeEmpresaUsual, UPPER(CONCAT(Ag.Codigo, ' ', Ag.Nome)) AS AgEmitente, "
        "UPPER(CONCAT(IFNULL(Loc.Nome, ''), '/', IFNULL(UF.Sigla, ''))) AS AgEmitenteLocalidadeUF, "
        "UPPER(IFNULL(Cli.Nome, D.Pessoa_Nome_Cliente)) AS SolicitanteNome, "
        "IFNULL(IF(Cli.Tipo = 'Fisica', CliF.CPF, CliJ.CNPJ), D.Pessoa_Documento_Cliente) AS SolicitanteDocumento, "
        "CONCAT(TRIM(P.Codigo), ' / ', P.Modelo, ' / ', P.Serie, ' / ', P.Bilhete) AS Detalhes, P.NomePass, P.NumDoc, "
        "CONCAT(IFNULL(AgTicket.Codigo, P.CodAgExt), ' - ', IFNULL(AgTicket.Nome, '')) AS dadosAgencia, " +
        base + " AS Tarifa, " + seguro + " AS Seguro, IFNULL(P.Pedagio, 0) + IFNULL(P.Balsa, 0) AS Adicional, " + taxa +
        " AS TaxaEmbarque, " + desconto + " AS ValorDesconto, IFNULL(DPI.Comissao, 0) AS ValorComissao, "
        "IFNULL(DPI.DiferencaTrecho, 0) AS ValorDiferencaTrecho, " + bruta + " AS TarifaBruta, " + multa +
        " AS ValorMulta, " + liquida + " AS TarifaLiquida, " + total + " AS Total, " + total + " AS TotalExtenso, "
        "ELT(MONTH(D.DataOperacao), 'Janeiro', 'Fevereiro', 'Março', 'Abril', 'Maio', 'Junho', 'Julho', 'Agosto', "
        "'Setembro', 'Outubro', 'Novembro', 'Dezembro') AS MesExtenso, "
        "CONCAT(UPPER(CONCAT(IFNULL(Loc.Nome, ''), '/', IFNULL(UF.Sigla, ''))), ', ', DAY(D.DataOperacao), ' de ', "
        "ELT(MONTH(D.DataOperacao), 'Janeiro', 'Fevereiro', 'Março', 'Abril', 'Maio', 'Junho', 'Julho', 'Agosto', "
        "'Setembro', 'Outubro', 'Novembro', 'Dezembro'), ' de ', YEAR(D.DataOperacao), '.') AS "
        "SolicitanteDataDevolucao, "
        "CASE WHEN (SELECT SUM(X.ValorCredito) FROM VRK.DevolucaoPassagemItem X WHERE X.DevolucaoPassagem_Id = D.Id) "
        "> 0 THEN 'CREDITO' WHEN (SELECT SUM(X.ValorDinheiro) FROM VRK.DevolucaoPassagemItem X WHERE "
        "X.DevolucaoPassagem_Id = D.Id) > 0 THEN 'DINHEIRO' WHEN (SELECT SUM(X.ValorCashback) FROM "
        "VRK.DevolucaoPassagemItem X WHERE X.DevolucaoPassagem_Id = D.Id) > 0 THEN 'CASHBACK' END AS tipoRestituicao, "
        "(SELECT SUM(X.ValorCredito) FROM VRK.DevolucaoPassagemItem X WHERE X.DevolucaoPassagem_Id = D.Id) AS "
        "RestituirTotalCredito, (SELECT SUM(X.ValorDinheiro) FROM VRK.DevolucaoPassagemItem X WHERE "
        "X.DevolucaoPassagem_Id = D.Id) AS RestituirTotalDinheiro, (SELECT SUM(X.ValorCashback) FROM "
        "VRK.DevolucaoPassagemItem X WHERE X.DevolucaoPassagem_Id = D.Id) AS RestituirTotalCashBack, "
        "CONCAT(DATE_FORMAT(P.Venda, '%d/%m/%Y'), ' às ', IFNULL(P.Hora, '')) AS dataHoraVenda, "
        "CONCAT((SELECT GROUP_CONCAT(CONCAT(LEFT(VPI.CartaoNumero, 6), '******', SUBSTRING(VPI.CartaoNumero, 13), "
        "' AUT=', IFNULL(VPI.AutorizacaoCodigo, '')) SEPARATOR ',') FROM VRK.VendaPagamentoReembolso VPR JOIN "
        "VRK.VendaPagamentoItem VPI ON VPI.VendaPagamento_Id = VPR.VendaPagamento_Id WHERE VPR.DevolucaoPassagem_Id "
        "= D.Id AND VPI.Operacao = 'Crédito'), ' efetuado no dia ', DATE_FORMAT(P.Venda, '%d/%m/%Y'), ' às ', "
        "IFNULL(P.Hora, ''), '.') AS CartaoNumero, "
        "IFNULL(UPPER(U.Nome), 'Agente') AS Operador, "
        "(SELECT DS.Valor FROM VRK.DevolucaoPassagemSaldo DS WHERE DS.DevolucaoPassagem_Id = D.Id ORDER BY DS.Id DESC "
        "LIMIT 1) AS Saldo, "
        "IF(IFNULL((SELECT DS.Valor FROM VRK.DevolucaoPassagemSaldo DS WHERE DS.DevolucaoPassagem_Id = D.Id ORDER BY "
        "DS.Id DESC LIMIT 1), 0) > 0, CONCAT('*** Retirar em até 30 dias em qualquer agência o valor correspondente "
        "a diferença desta solicitação. Valor R$ ', (SELECT DS.Valor FROM VRK.DevolucaoPassagemSaldo DS WHERE "
        "DS.DevolucaoPassagem_Id = D.Id ORDER BY DS.Id DESC LIMIT 1), ' ***'), '') AS SaldoRetirar, "
        "IFNULL((SELECT CONCAT(IF(CR.TipoReembolso IS NULL, '', CONCAT(' tipo: ', CR.TipoReembolso)), "
        "IF(CR.TipoReembolso = 'PIX' AND CR.TipoChave IS NOT NULL, CONCAT(' chave: ', CR.TipoChave), ''), "
        "IF(CR.ChavePix IS NULL, '', CONCAT(' número: ', CR.ChavePix)), IF(CR.Banco IS NULL, '', CONCAT(' banco: ', "
        "CR.Banco)), IF(CR.Agencia IS NULL, '', CONCAT(' agência: ', CR.Agencia)), IF(CR.Conta IS NULL, '', "
        "CONCAT(' conta: ', CR.Conta)), IF(CR.TipoReembolso = 'Conta bancária' AND CR.TipoConta IS NOT NULL, "
        "CONCAT(' ', CR.TipoConta), '')) FROM VRK.VendaPagamentoReembolso VPR JOIN VRK.ContaReembolso CR ON CR.Id = "
        "VPR.ContaReembolso_Id WHERE VPR.DevolucaoPassagem_Id = D.Id ORDER BY VPR.Id LIMIT 1), '') AS ContaReembolso "
        "FROM VRK.DevolucaoPassagem D JOIN VRK.DevolucaoPassagemItem DPI ON DPI.DevolucaoPassagem_Id = D.Id "
        "JOIN DaRod.MSGPA50 P ON P.Id = DPI.MSGPA50_Id "
        "LEFT JOIN DaRod.MSGPA50Complemento C ON C.MSGPA50_Id = P.Id "
        "LEFT JOIN VRK.DevolucaoPassagemTipo DT ON DT.Id = D.DevolucaoPassagemTipo_Id "
        "LEFT JOIN VRK.PessoaEmpresa Emp ON Emp.Codigo = P.Codigo "
        "LEFT JOIN VRK.Pessoa EmpPessoa ON EmpPessoa.Id = Emp.Pessoa_Id "
        "LEFT JOIN VRK.Seccionamento Ag ON Ag.Id = D.Seccionamento_Id_AgenciaEmitente "
        "LEFT JOIN VRK.Localidade Loc ON Loc.Id = Ag.Localidade_Id LEFT JOIN VRK.UF ON UF.Id = Loc.Uf_Id "
        "LEFT JOIN VRK.Seccionamento AgTicket ON AgTicket.Codigo = P.CodAgExt "
        "LEFT JOIN VRK.Pessoa Cli ON Cli.Id = D.Pessoa_Id_Cliente "
        "LEFT JOIN VRK.PessoaFisica CliF ON CliF.Pessoa_Id = Cli.Id "
        "LEFT JOIN VRK.PessoaJuridica CliJ ON CliJ.Pessoa_Id = Cli.Id "
        "LEFT JOIN VRK.Usuarios U ON U.IdUser = D.Usuario_Id "
        "WHERE D.Id = :Id GROUP BY Detalhes";
    // A fresh query on the read connection, since the heavy SELECT needs nothing from the one used
    // for the check.
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // The optional parts of the text are LEFT JOINs or subqueries, so a missing client, agency,
    // user or refund account leaves a blank or a substitute such as 'Agente' and does not drop the
    // ticket. The item and its ticket are inner joins: a refund without items gives no rows. Where
    // several balances exist the latest id counts, and for the refund account the earliest
    // reimbursement does.
    q->SetSQL(sql);
    // One binding is enough: the subqueries refer to the refund through D.Id and not through the
    // parameter.
    q->ParamByName("Id").SetAsInteger(Devolucao_Id);
    // The query is handed over without a call to Open here, unlike the check above, whose fields
    // are read in this method.
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

// The answer is left to the shared reference-data function, so the rule for a permission lives in
// one place. It is asked on the write connection, as the refund check above is.
bool TSMAgencia::VerificarPermissao(const std::string& Permissao, int32_t IdUser) {
    return dadosreferencia::VerificarPermissao(*ContextoDe(*this).ConexaoMysqlGravacao(), Permissao, IdUser);
}

// Gives 0 for an unknown code, for a NULL setting and for a negative one, so a caller cannot tell
// these cases apart and must treat 0 as no usable expiry.
int32_t TSMAgencia::SeccionamentoExpiraReserva(const std::string& Codigo) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // The table is named without its schema, so the statement depends on the connection's current
    // database, whereas the refund queries write VRK. in front.
    q->SetSQL("SELECT ExpiraReserva FROM Seccionamento WHERE Codigo = :Codigo");
    q->ParamByName("Codigo").SetAsString(Codigo);
    q->Open();
    // The order matters: the field may be read once a row is known to exist.
    if (q->Eof() || q->FieldByName("ExpiraReserva").IsNull()) return 0;
    const int32_t minutos = q->FieldByName("ExpiraReserva").AsInteger();
    // A stored 30 comes back as 30 and a stored -5 as 0, so callers never receive a negative
    // value.
    return minutos > 0 ? minutos : 0;
}
