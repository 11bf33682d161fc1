// uSMImpressos: the fiscal printers of the points of sale, their ticket numbers, the ECF
// register's provider and the module's published methods. The form checks are in
// uSMImpressosVerificacoes.cpp.
#include "stock/uSMImpressos.h"

#include "base/KaUtils.h"
#include "host/uContextoChamada.h"
#include "host/uFonteProvedor.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "stock/uEstoqueComum.h"

using platform::Variant;

// Binds remote names to member functions. The strings in braces name the arguments, and Out marks
// one that the method hands back. An entry ends in Reads, or in Writes with the kind of rule and a
// sentence saying what must hold for the write. A new method that changes data belongs under
// Writes with its condition spelled out. Clients call by these strings, so renaming one breaks
// them even when the C++ name stays.
void TSMImpressos::Publish(platform::rpc::MethodTable<TSMImpressos>& t) {
    namespace rule = platform::rpc::rule;
    // Shared by the three ConfirmarExcessoBagagem entries and ConfirmarPassagemVinculo, which take
    // a whole session from the caller. That is why the text ties the session, its agency and its
    // operators to the principal, besides the sale itself.
    constexpr const char* kRegraConfirmacao =
        "the session, its agency and its operators must be the principal's and the sale written "
        "the principal's agency's";
    constexpr const char* kRegraSegundaVia =
        "writes only the ticket's history line of the reprint, when a reason is given, in the "
        "session's name, whose user, agency and terminal must be the principal's";
    // Differs from the reprint rule in where the agency comes from: the two voucher history
    // methods receive it as plain arguments and have no session argument to compare, so the
    // condition is put on the agency given.
    constexpr const char* kRegraHistoricoVoucher =
        "writes only a history line on the ticket, in the name of the agency given, which must be "
        "the principal's";
    using M = TSMImpressos;
    using platform::rpc::Out;
    t.Publish("SerieECF", &M::PublicadoSerieECF, {"pSeccionamento_Codigo", "pEmpresa", "pPDV"})
        .Reads();
    t.Publish("ImpressorasECF", &M::ImpressorasECF, {"pSeccionamento_Codigo", "pPDV"})
        .Reads();
    t.Publish("NumeroBilhetePassagemRemoto", &M::NumeroBilhetePassagemRemoto, {"pEmpresa", "pModelo", "pSerie"})
        .Reads();
    t.Publish("NumeroBilhetePassagem", &M::NumeroBilhetePassagem, {"pPassagem_Id"})
        .Reads();
    t.Publish("CarregarDadosEmissaoECF", &M::CarregarDadosEmissaoECF, {"pPassagem_Id"})
        .Reads();
    // Forms are found by company, model, series and number, and that identity may match more than
    // one row. The condition therefore covers every match, and a form with no recorded agency
    // counts as refused, not as free to use.
    t.Publish("MarcarImpressoUtilizado", &M::PublicadoMarcarImpressoUtilizado,
              {"Empresa", "Modelo", "Serie", "Numero", "Utilizado"})
        .Writes(rule::Owner,
                "every form of that identity must be of the principal's agency (a form with no agency "
                "recorded is refused)");
    t.Publish("VerificarImpressoAgente", &M::VerificarImpressoAgente,
              {"Seccionamento_Codigo", "Funcionario_Codigo", "Terminal", "Empresa_Codigo"})
        .Reads();
    t.Publish("EstoqueInformatizadoDisponivelAgente", &M::EstoqueInformatizadoDisponivelAgente,
              {"pSessao", "pEmpresa_Codigo", "pSubTipo"})
        .Reads();
    t.Publish("ImpressoBloqueadoVenda", &M::ImpressoBloqueadoVenda, {"Empresa", "Modelo", "Serie"})
        .Reads();
    t.Publish("VerificarSubTipoImpresso", &M::VerificarSubTipoImpresso, {"Empresa", "Modelo", "Serie"})
        .Reads();
    t.Publish("ValidadeImpresso", &M::ValidadeImpresso, {"Empresa", "Modelo", "Serie", "Numero"})
        .Reads();
    t.Publish("ImpressoEtiquetaDeBagagemJaInformado", &M::ImpressoEtiquetaDeBagagemJaInformado,
              {"sEmpresa", "sModelo", "sSerie", "iNumero"})
        .Reads();
    t.Publish("SeccionamentoDisponivelImpresso", &M::SeccionamentoDisponivelImpresso,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", Out("sSeccionamento_Codigo"), Out("sSeccionamento_Nome")})
        .Reads();
    t.Publish("VendaNaoConfirmada", &M::VendaNaoConfirmada,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", "pCodigoFuncionario"})
        .Reads();
    t.Publish("ImpressoMarcado", &M::ImpressoMarcado, {"Empresa", "Modelo", "Serie", "Bilhete", "TipoBilhete"})
        .Reads();
    t.Publish("VerificarProdutoImpressora", &M::VerificarProdutoImpressora, {"Terminal_Id", "Empresa", "Serie", "Modelo"})
        .Reads();
    t.Publish("VerificarEmbalagensIndivisiveis", &M::VerificarEmbalagensIndivisiveis, {"RemessaEstoqueCob_Id"})
        .Reads();
    t.Publish("VerificarProdutoIndividual", &M::VerificarProdutoIndividual, {"RemessaEstoqueCob_Id"})
        .Reads();
    t.Publish("CarregarProdutoIndividual", &M::CarregarProdutoIndividual, {"Impresso"})
        .Reads();
    t.Publish("RelatorioProdutoIndividual", &M::RelatorioProdutoIndividual, {"pImpresso"})
        .Reads();
    t.Publish("CarregarProdutoIndividualMovimentacao", &M::CarregarProdutoIndividualMovimentacao,
              {"pProduto_Codigo", "pNumero"})
        .Reads();
    t.Publish("RemessaPendente", &M::RemessaPendente, {"pProduto_Codigo", "pNumero"})
        .Reads();
    t.Publish("DetalhesBaixaEstoque", &M::DetalhesBaixaEstoque, {"pProduto_Codigo", "pMotivo", "pNumero"})
        .Reads();
    t.Publish("ProdutoDetalhe", &M::ProdutoDetalhe, {"pProduto_Codigo"})
        .Reads();
    t.Publish("ConsultarPassagem", &M::ConsultarPassagem, {"pConsultaPassagem"})
        .Reads();
    t.Publish("BuscarPassagemId", &M::BuscarPassagemId, {"Empresa_Codigo", "Modelo", "Serie", "Bilhete"})
        .Reads();
    t.Publish("BuscarPassagemId_Codigo", &M::BuscarPassagemId_Codigo,
              {"Codigo", "Modelo", "Serie", "Bilhete", Out("eEmAberto")})
        .Reads();
    t.Publish("IdPassagem", &M::IdPassagem, {"pEmpresa", "pModelo", "pSerie", "pBilhete"})
        .Reads();
    t.Publish("SituacaoBilhete", &M::SituacaoBilhete, {"pEmpresa", "pModelo", "pSerie", "pBilhete"})
        .Reads();
    t.Publish("PassagemJaRemarcada", &M::PassagemJaRemarcada, {"pPassagem_Id"})
        .Reads();
    t.Publish("CarregarTiposBilhete", &M::CarregarTiposBilhete, {})
        .Reads();
    t.Publish("BuscarItensRequisicao", &M::BuscarItensRequisicao, {"Requisicao_Id"})
        .Reads();
    t.Publish("BuscarPassagemDetalhada", &M::BuscarPassagemDetalhada,
              {"Empresa_Codigo", "Modelo", "Serie", "Bilhete"})
        .Reads();
    t.Publish("BuscarHistorico", &M::BuscarHistorico,
              {"Empresa_Codigo", "Modelo", "Serie", "Bilhete", "SituacaoBilhete"})
        .Reads();
    t.Publish("BuscarDesconto", &M::BuscarDesconto, {"Empresa_Codigo", "Modelo", "Serie", "Bilhete"})
        .Reads();
    t.Publish("BuscarPassagemDetalhadaVenda", &M::BuscarPassagemDetalhadaVenda, {"pVenda_Id"})
        .Reads();
    t.Publish("BuscarPassagemDetalhadaECF", &M::BuscarPassagemDetalhadaECF,
              {"Empresa_Codigo", "Modelo", "Serie", "Bilhete"})
        .Reads();
    // The three published versions take the same inputs and differ in their trailing outputs: this
    // one has none, _v2 adds the ticket's company, model, series and number, and _v3 adds just its
    // id. They stay separate names because changing the argument list of one would break the
    // clients that call it.
    t.Publish("ConfirmarExcessoBagagem", &M::ConfirmarExcessoBagagem,
              {"Passagem", "Impresso", "Passagem_Marcada_Id", Out("Layout"), Out("Impressora"), Out("LPP"),
               Out("Altura"), Out("Largura"), "Sessao", "pObserver", "pECF", "ECFHabilitada", "pVenda_Id"})
        .Writes(rule::Owner, kRegraConfirmacao);
    t.Publish("ConfirmarExcessoBagagem_v2", &M::ConfirmarExcessoBagagem_v2,
              {"Passagem", "Impresso", "Passagem_Marcada_Id", Out("Layout"), Out("Impressora"), Out("LPP"),
               Out("Altura"), Out("Largura"), "Sessao", "pObserver", "pECF", "ECFHabilitada", "pVenda_Id",
               Out("pEmpresa"), Out("pModelo"), Out("pSerie"), Out("pBilhete")})
        .Writes(rule::Owner, kRegraConfirmacao);
    t.Publish("ConfirmarExcessoBagagem_v3", &M::ConfirmarExcessoBagagem_v3,
              {"Passagem", "Impresso", "Passagem_Marcada_Id", Out("Layout"), Out("Impressora"), Out("LPP"),
               Out("Altura"), Out("Largura"), "Sessao", "pObserver", "pECF", "ECFHabilitada", "pVenda_Id",
               Out("pPassagem_Id")})
        .Writes(rule::Owner, kRegraConfirmacao);
    t.Publish("VerificarExcessoBagagem", &M::VerificarExcessoBagagem, {"pPassagem_Id"})
        .Reads();
    // Combines two rule kinds: Owner for the agency the ticket belongs to, and State for what the
    // ticket is, since an ordinary passenger ticket must not be removed through this entry.
    t.Publish("ExcluirExcessoBagagem", &M::ExcluirExcessoBagagem, {"pPassagem_Id"})
        .Writes(rule::Owner | rule::State,
                "the ticket must be the principal's agency's (issuing agency or its sale's agencies) and "
                "an excess-baggage ticket");
    t.Publish("Empresa_CodigoVoucher", &M::Empresa_CodigoVoucher, {"sSeccionamento_Codigo"})
        .Reads();
    t.Publish("ConfirmarPassagemVinculo", &M::ConfirmarPassagemVinculo,
              {"Passagem", "Impresso", "Passagem_Marcada_Id", Out("Layout"), Out("Impressora"), Out("LPP"),
               Out("Altura"), Out("Largura"), "Sessao", "ADadosECF", "ECFHabilitada"})
        .Writes(rule::Owner, kRegraConfirmacao);
    // Listed as a write although it serves a reprint, because giving a reason in pMotivo adds a
    // line to the ticket's history. The same holds for the variant that finds the ticket by id.
    t.Publish("ImprimirSegundaViaBilhete", &M::ImprimirSegundaViaBilhete,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", "pSessao", "pMotivo"})
        .Writes(rule::Owner, kRegraSegundaVia);
    t.Publish("ImprimirSegundaViaBilhetePorID", &M::ImprimirSegundaViaBilhetePorID,
              {"pPassagem_Id", "pSessao", "pMotivo"})
        .Writes(rule::Owner, kRegraSegundaVia);
    t.Publish("HistoricoReimpressaoVoucherBPe", &M::HistoricoReimpressaoVoucherBPe,
              {"iPassagem", "sSeccionamento_Codigo", "sSeccionamento_Nome", "sFuncionario_CodigoSAT",
               "sFuncionario_NomeUsual"})
        .Writes(rule::Owner, kRegraHistoricoVoucher);
    t.Publish("HistoricoGerarPDFVoucherBPe", &M::HistoricoGerarPDFVoucherBPe,
              {"iPassagem", "sSeccionamento_Codigo", "sSeccionamento_Nome", "sFuncionario_CodigoSAT",
               "sFuncionario_NomeUsual"})
        .Writes(rule::Owner, kRegraHistoricoVoucher);
    t.Publish("DadosAcertoTEF", &M::DadosAcertoTEF, {"pAcerto", "pXE"})
        .Reads();
    // Must carry the same name that OnCreate passes to AddProvider. The condition stated here is
    // carried out record by record in that provider's AntesDoRegistro, so the two have to change
    // together.
    t.Provider("dspECF")
        .Writes(rule::Owner | rule::Permission,
                "a fiscal printer is registered or changed only for the principal's own agency (the "
                "agency row as recorded and as saved, and the row a printer hangs on), unless the "
                "principal holds the support module's back-office permission");
}

namespace {

// Prepares a query that has a single :Id parameter and hands it back unopened, with ownership, for
// the provider to run. Both dspECF queries go through it, so their SQL must name the parameter
// exactly Id.
std::unique_ptr<platform::Query> ConsultaPorId(const TContextoChamada& ctx, const char* sql, const Variant& id) {
    auto q = ctx.CriarADQueryGravacao();
    q->SetSQL(sql);
    // An empty id is bound as a typed NULL. In SQL a comparison with NULL is never true, so the
    // query yields no rows instead of looking for a row with id 0.
    if (id.IsEmpty()) q->ParamByName("Id").Clear(platform::FieldType::Integer);
    else q->ParamByName("Id").SetAsInteger(int32_t(id.AsLargeInt()));
    return q;
}

}  // namespace

namespace {
constexpr const char* kMsgImpressoraOutroSeccionamento =
    "Operação recusada: a impressora fiscal pertence a outro seccionamento.";
}  // namespace

// dspECF: an agency's ECF row (QECF) with its printers (QECFItem) nested, written back
// located by key; a new agency row's id goes back to the client in pId.
void TSMImpressos::OnCreate() {
    // The provider reads and checks on the session's connections for as long as it lives.
    const TContextoChamadaPtr ctx = ContextoPartilhadoDe(*this);
    // The definition is filled in step by step and then moved into the provider on the last line,
    // so every query, field list and handler has to be set before that. The lambdas that use ctx
    // copy the shared pointer, which keeps the context alive after OnCreate returns.
    TDefinicaoProvedor ecf;
    ecf.Consulta = [ctx](const Variant& params) {
        Variant id = params;
        // The id may arrive bare or as the first element of an array: 12 and an array holding 12
        // both load ECF row 12. Further elements are ignored.
        if (params.IsArray()) id = params.AsArray().empty() ? Variant::Null() : params.AsArray().front();
        // pId is no table column. It starts as a constant 0 and exists so that DepoisDoRegistro
        // has a field in which to return a new row's key. The cast gives it an integer type.
        return ConsultaPorId(*ctx, "SELECT ECF.Id, ECF.Seccionamento_Id, Seccionamento.Codigo AS Seccionamento_Codigo, "
                             "Seccionamento.Nome AS Seccionamento_Nome, CAST(0 AS SIGNED) AS pId FROM ECF JOIN "
                             "Seccionamento ON Seccionamento.Id = ECF.Seccionamento_Id WHERE ECF.Id = :Id",
                             id);
    };
    ecf.Tabela = "ECF";
    ecf.CamposWhere = {"Id"};
    // The agency's code and name come from the joined table and are there for display, so they are
    // left out, as is pId. Adding one of them would aim a write at a column that ECF does not
    // supply in this query.
    ecf.CamposGravaveis = {"Seccionamento_Id"};
    ecf.CampoAutoIncremento = "Id";

    TDetalheProvedor itens;
    itens.Campo = "QECFItem";
    // Pairs the detail's ECF_Id with the master's Id: under ECF row 12 hang the items whose ECF_Id
    // is 12. As there is one pair, the item query finds the master's key at position 0 of mestre.
    itens.Ligacao = {{"ECF_Id", "Id"}};
    itens.Consulta = [ctx](const std::vector<Variant>& mestre) {
        // The left joins keep a printer in the list even when its company is not found; its
        // company code and name are then null. Inner joins would hide such a printer from the
        // person who has to correct it.
        return ConsultaPorId(*ctx, 
            "SELECT ECFItem.Id, ECFItem.ECF_Id, ECFItem.Pessoa_Id, ECFItem.Serial, ECFItem.Porta, ECFItem.PDV, "
            "ECFItem.Sequencial, ECFItem.Serie, ECFItem.NumeroBilhete, ECFItem.TipoECF, ECFItem.ModeloECF, "
            "ECFItem.MarcaECF, ECFItem.NumeroOrdemUsuarioECF, ECFItem.MFAdicional, ECFItem.NSerieCrip, ECFItem.GTCrip, "
            "ECFItem.ICMS, PessoaEmpresa.Codigo AS Empresa_Codigo, Pessoa.NomeUsual AS Empresa_NomeUsual FROM ECFItem "
            "LEFT JOIN Pessoa ON Pessoa.Id = ECFItem.Pessoa_Id LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = "
            "Pessoa.Id WHERE ECFItem.ECF_Id = :Id ORDER BY ECFItem.PDV, ECFItem.Id",
            mestre.at(0));
    };
    itens.Definicao.Tabela = "ECFItem";
    itens.Definicao.CamposWhere = {"Id"};
    itens.Definicao.CampoAutoIncremento = "Id";
    // ECF_Id is writable, so a saved item can name a different agency row from the one it hangs on
    // now. That is why AntesDoRegistro also looks up the recorded parent of an existing printer.
    // The joined company code and name are not written; the company is stored through Pessoa_Id.
    itens.Definicao.CamposGravaveis = {"ECF_Id", "Pessoa_Id", "Serial", "PDV", "Sequencial", "Serie", "Porta",
                                       "NumeroBilhete", "TipoECF", "MarcaECF", "ModeloECF", "MFAdicional", "ICMS",
                                       "GTCrip", "NSerieCrip", "NumeroOrdemUsuarioECF"};
    ecf.Detalhes.push_back(std::move(itens));
    // A fiscal printer is its agency's: a terminal registers and changes the printers of its
    // own agency only (the agency row before and after the change, and the row a printer
    // already hangs on); the back office registers any agency's.
    ecf.AntesDoRegistro = [ctx](TRegistroProvedor& r) {
        // Two cases skip all the checks below: a session that is not bound to a principal, and a
        // principal from the back office. Past this line a principal is required, and its absence
        // raises an error before any row is read.
        if (!SessaoVinculadaAoPrincipal() || estoque::PrincipalDaRetaguarda()) return;
        const auto p = PrincipalAtual();
        if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
        // Compares an agency id with the principal's and raises on a mismatch. With a principal of
        // agency 7, the value 7 passes while 8, null or empty is refused, so a row without an
        // agency cannot be claimed by a terminal.
        auto daAgencia = [&](const Variant& v) {
            if (v.IsNull() || v.IsEmpty() || int32_t(v.AsLargeInt()) != p->Seccionamento_Id)
                throw platform::Exception(kMsgImpressoraOutroSeccionamento);
        };
        // Takes the agency from the database, using the record's old id just to find the row, so
        // the answer does not depend on the agency the client sent. If no row is found there is
        // nothing to compare and the lambda returns.
        auto gravado = [&](const char* sql, const Variant& id) {
            platform::Query q(ctx->ConexaoMysqlGravacao());
            q.SetSQL(sql);
            q.ParamByName("Id").SetAsInteger(int32_t(id.AsLargeInt()));
            q.Open();
            if (!q.Eof()) daAgencia(q.Fields(0).Value());
        };
        // For a printer this is the agency row above it, for an agency row it is the record
        // itself. The next two checks thus also run for a printer whose agency row was not
        // changed.
        const TRegistroProvedor* raiz = r.Mestre() ? r.Mestre() : &r;
        // An inserted agency row has nothing recorded yet, so it is judged by its new value alone
        // in the next step.
        if (raiz->Tipo() != platform::RowState::Inserted)
            gravado("SELECT Seccionamento_Id FROM ECF WHERE Id = :Id", raiz->ValorAntigo("Id"));
        // Judges the agency as it will be saved. With a principal of agency 7, changing a row from
        // 7 to 8 passes the check of the recorded value and is stopped here. A row whose agency is
        // unchanged needs no second look.
        if (raiz->Tipo() == platform::RowState::Inserted ||
            (raiz->Tipo() == platform::RowState::Modified && raiz->Alterado("Seccionamento_Id")))
            daAgencia(raiz->Valor("Seccionamento_Id"));
        // The parent in the packet may differ from the recorded one. Say printer 30 hangs on a row
        // of agency 8 but is sent under a row of agency 7: the checks on raiz pass for a principal
        // of agency 7, and this lookup raises. A new printer has no recorded parent to check.
        if (r.Mestre() && r.Tipo() != platform::RowState::Inserted)
            gravado("SELECT ECF.Seccionamento_Id FROM ECFItem JOIN ECF ON ECF.Id = ECFItem.ECF_Id WHERE ECFItem.Id = :Id",
                    r.ValorAntigo("Id"));
    };
    ecf.DepoisDoRegistro = [](TRegistroProvedor& r) {
        // Details pass through this handler too; the empty set name selects the agency row. It has
        // to run after the insert, when Id already holds the generated key, and it tolerates a
        // packet that was sent without pId.
        if (r.Conjunto().empty() && r.Tipo() == platform::RowState::Inserted && r.TemCampo("pId"))
            r.DefinirValor("pId", Variant(r.Valor("Id").AsLargeInt()));
    };
    AddProvider("dspECF", CriarFonteProvedor(std::move(ecf)));
}

// Supplies the connection that SerieECF needs and a remote caller cannot send. Code inside the
// server can call SerieECF directly with a connection of its own choice.
TECF TSMImpressos::PublicadoSerieECF(const std::string& pSeccionamento_Codigo, const std::string& pEmpresa,
                                     int32_t pPDV) {
    return SerieECF(*ContextoDe(*this).ConexaoMysqlGravacao(), pSeccionamento_Codigo, pEmpresa, pPDV);
}

// Looks up one printer by agency code, company code and PDV. If several match, the lowest ECFItem
// id wins, so the answer is stable between calls. The inner joins mean a printer without a
// matching company is not found. No match raises an error instead of returning an empty TECF.
TECF TSMImpressos::SerieECF(platform::Connection& c, const std::string& pSeccionamento_Codigo,
                            const std::string& pEmpresa, int32_t pPDV) {
    platform::Query q(&c);
    q.SetSQL("SELECT ECFItem.Serial, ECFItem.Serie, ECFItem.Sequencial, ECFItem.Porta, ECFItem.NumeroBilhete, "
             "Seccionamento.Codigo AS Seccionamento_Codigo FROM ECFItem JOIN ECF ON ECF.Id = ECFItem.ECF_Id "
             "JOIN Seccionamento ON Seccionamento.Id = ECF.Seccionamento_Id "
             "JOIN PessoaEmpresa AS Empresa ON Empresa.Pessoa_Id = ECFItem.Pessoa_Id "
             "WHERE Seccionamento.Codigo = :Agencia AND Empresa.Codigo = :Empresa AND ECFItem.PDV = :PDV "
             "ORDER BY ECFItem.Id LIMIT 1");
    // The padded code is used both for the search and in the result, so the caller gets back the
    // five-character form whatever length it passed.
    const std::string empresa = PadZeros(pEmpresa, 5);
    q.ParamByName("Agencia").SetAsString(pSeccionamento_Codigo);
    q.ParamByName("Empresa").SetAsString(empresa);
    q.ParamByName("PDV").SetAsInteger(pPDV);
    q.Open();
    if (q.Eof())
        throw platform::Exception("Impressora não cadastrada ou indisponível ECF no caixa " + std::to_string(pPDV));
    TECF e;
    e.Serial = q.FieldByName("Serial").AsString();
    e.SerieBilhete = q.FieldByName("Serie").AsString();
    e.PortaSerial = q.FieldByName("Porta").AsString();
    e.NumeroBilhete = q.FieldByName("NumeroBilhete").AsInteger();
    e.ModeloBilhete = "ECF" + q.FieldByName("Seccionamento_Codigo").AsString() + q.FieldByName("Sequencial").AsString();
    e.Empresa_Codigo = empresa;
    return e;
}

namespace {

// The last ticket number (see NumeroBilhetePassagemRemoto); -1 when there is no ticket.
int32_t UltimoBilhete(platform::Connection* c, const std::string& empresa, const std::string& modelo,
                      const std::string& serie) {
    platform::Query q(c);
    // The subquery takes the number of the ticket inserted last, and the outer query the highest
    // number from there up: with 1001, 1005 and then 1002 inserted, it compares 1005 and 1002 and
    // returns 1005. The casts make the comparison numeric, as text would put 999 above 1000. LPAD
    // matches model and series as stored, filled with spaces on the left to 10 and 5 characters.
    q.SetSQL("SELECT IFNULL(MAX(CAST(MSGPA50.Bilhete AS UNSIGNED)), -1) FROM DaRod.MSGPA50 WHERE MSGPA50.Codigo = "
             ":Empresa AND MSGPA50.Modelo = LPAD(:Modelo, 10, ' ') AND MSGPA50.Serie = LPAD(:Serie, 5, ' ') AND "
             "CAST(MSGPA50.Bilhete AS UNSIGNED) >= (SELECT CAST(Ultimo.Bilhete AS UNSIGNED) FROM DaRod.MSGPA50 AS "
             "Ultimo WHERE Ultimo.Codigo = :Empresa AND Ultimo.Modelo = LPAD(:Modelo, 10, ' ') AND Ultimo.Serie = "
             "LPAD(:Serie, 5, ' ') ORDER BY Ultimo.Id DESC LIMIT 1)");
    q.ParamByName("Empresa").SetAsString(empresa);
    q.ParamByName("Modelo").SetAsString(modelo);
    q.ParamByName("Serie").SetAsString(serie);
    q.Open();
    // No check for an empty result is needed: an aggregate without GROUP BY returns one row even
    // when no ticket matches, and IFNULL turns its NULL into -1. That keeps "no ticket" apart from
    // a ticket numbered 0.
    return int32_t(q.Fields(0).AsLargeInt());
}

}  // namespace

// Lists the printers of one agency and PDV as a data packet, one row per printer found, built in a
// memory table because the ticket number is worked out row by row. An agency or PDV without
// printers gives an empty table, not an error as in SerieECF.
Variant TSMImpressos::ImpressorasECF(const std::string& pSeccionamento_Codigo, int32_t pPDV) {
    platform::MemTable t;
    t.AddFieldDef("Empresa_Codigo", platform::FieldType::String, 5);
    t.AddFieldDef("Seccionamento_Codigo", platform::FieldType::String, 4);
    t.AddFieldDef("Serial", platform::FieldType::String, 20);
    t.AddFieldDef("Serie", platform::FieldType::String, 5);
    t.AddFieldDef("Modelo", platform::FieldType::String, 10);
    t.AddFieldDef("Sequencial", platform::FieldType::Integer);
    t.AddFieldDef("Porta", platform::FieldType::String, 5);
    t.AddFieldDef("NumeroBilhete", platform::FieldType::Integer);
    t.AddFieldDef("Bilhete", platform::FieldType::Integer);
    t.CreateDataSet();
    platform::Connection* c = ContextoDe(*this).ConexaoMysqlGravacao();
    platform::Query q(c);
    // The left join keeps printers without a company; their company code is then empty and the
    // ticket search for them uses that empty code.
    q.SetSQL("SELECT PessoaEmpresa.Codigo AS Empresa_Codigo, ECFItem.Serial, ECFItem.Serie, ECFItem.Sequencial, "
             "ECFItem.Porta, ECFItem.NumeroBilhete, Seccionamento.Codigo AS Seccionamento_Codigo FROM ECFItem JOIN ECF "
             "ON ECF.Id = ECFItem.ECF_Id JOIN Seccionamento ON Seccionamento.Id = ECF.Seccionamento_Id LEFT JOIN "
             "PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = ECFItem.Pessoa_Id WHERE Seccionamento.Codigo = :Agencia AND "
             "ECFItem.PDV = :PDV ORDER BY ECFItem.Id");
    q.ParamByName("Agencia").SetAsString(pSeccionamento_Codigo);
    q.ParamByName("PDV").SetAsInteger(pPDV);
    for (q.Open(); !q.Eof(); q.Next()) {
        const std::string empresa = q.FieldByName("Empresa_Codigo").AsString();
        const std::string serie = q.FieldByName("Serie").AsString();
        // Agency 0123 with Sequencial 3 gives ECF012303. The two-digit padding matters because
        // this text is the key for the ticket search, where it is compared with the stored model
        // after being filled to 10 characters.
        const std::string modelo = "ECF" + q.FieldByName("Seccionamento_Codigo").AsString() +
                                   PadZerosInt(q.FieldByName("Sequencial").AsInteger(), 2);
        // Runs one more query for each printer, which is acceptable for the few printers of a PDV
        // but would be slow if this list were widened to many agencies.
        const int32_t ultimo = UltimoBilhete(c, empresa, modelo, serie);
        t.Append();
        t.FieldByName("Empresa_Codigo").SetAsString(empresa);
        t.FieldByName("Seccionamento_Codigo").SetAsString(q.FieldByName("Seccionamento_Codigo").AsString());
        t.FieldByName("Serial").SetAsString(q.FieldByName("Serial").AsString());
        t.FieldByName("Serie").SetAsString(serie);
        t.FieldByName("Modelo").SetAsString(modelo);
        t.FieldByName("Sequencial").SetAsInteger(q.FieldByName("Sequencial").AsInteger());
        t.FieldByName("Porta").SetAsString(q.FieldByName("Porta").AsString());
        // Issued tickets take precedence over the number kept on the printer's record: with a last
        // ticket of 1005 and a recorded 900 the row shows 1005. The recorded number is used when
        // the search returned -1, that is, before the first ticket of that model and series.
        t.FieldByName("NumeroBilhete").SetAsInteger(ultimo >= 0 ? ultimo : q.FieldByName("NumeroBilhete").AsInteger());
        t.Post();
    }
    return Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(t)));
}

// Model and series can be passed without their leading spaces, since the query adds them, but the
// company code is used as given, with no zero padding. No ticket gives 0, so a caller cannot tell
// that case from a last ticket numbered 0.
int32_t TSMImpressos::NumeroBilhetePassagemRemoto(const std::string& pEmpresa, const std::string& pModelo,
                                                  const std::string& pSerie) {
    const int32_t ultimo = UltimoBilhete(ContextoDe(*this).ConexaoMysqlGravacao(), pEmpresa, pModelo, pSerie);
    return ultimo >= 0 ? ultimo : 0;
}

// Returns the number of one given ticket, not the last of a series. An unknown id gives 0 instead
// of an error, so the caller has to treat 0 as not found.
int32_t TSMImpressos::NumeroBilhetePassagem(int32_t pPassagem_Id) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    q.SetSQL("SELECT CAST(Bilhete AS UNSIGNED) FROM DaROD.MSGPA50 WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.Open();
    return q.Eof() ? 0 : int32_t(q.Fields(0).AsLargeInt());
}

// Returns an object in every case: a ticket without fiscal data gives one whose fields were never
// filled, so testing the pointer for null tells nothing. When a ticket has several rows, the one
// with the lowest id is used.
std::shared_ptr<TKaDadosECF> TSMImpressos::CarregarDadosEmissaoECF(int32_t pPassagem_Id) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    q.SetSQL("SELECT COO, CCF, NumeroECF FROM VendaItemECF WHERE MSGPA50_Id = :Id ORDER BY Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.Open();
    auto d = std::make_shared<TKaDadosECF>();
    if (!q.Eof()) {
        d->NumeroFabricacaoECF = q.FieldByName("NumeroECF").AsString();
        d->CCF = q.FieldByName("CCF").AsString();
        d->COO = q.FieldByName("COO").AsString();
    }
    return d;
}

// The SQL comes from a builder shared with other stock code, and kRemessaCobrador picks the kind
// of document it is built for. The text must keep a parameter named Id, which is bound here to the
// remittance.
Variant TSMImpressos::VerificarEmbalagensIndivisiveis(int32_t RemessaEstoqueCob_Id) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(estoque::SqlEmbalagensIndivisiveis(estoque::kRemessaCobrador));
    q->ParamByName("Id").SetAsInteger(RemessaEstoqueCob_Id);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

// Works like VerificarEmbalagensIndivisiveis, with the same document kind and Id parameter, but
// also passes the name of the database function the check relies on. Renaming that function in the
// database would make this call fail at run time, not at compile time.
Variant TSMImpressos::VerificarProdutoIndividual(int32_t RemessaEstoqueCob_Id) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(estoque::SqlProdutoDisponivel(estoque::kRemessaCobrador, "Func_QtdProdutoDisponivel_Cobrador", false));
    q->ParamByName("Id").SetAsInteger(RemessaEstoqueCob_Id);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}
