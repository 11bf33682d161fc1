// uSMImpressosSegundaVia: what a ticket's second copy prints (the ticket, its company, the
// ticket it replaced, payment forms and tax shares), the history lines of a voucher or
// BP-e printed again or turned into a PDF, and the text of a sale's card settlements.

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "host/uContextoChamada.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "base/uGancho.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "stock/uSMImpressos.h"
#include "host/uDadosReferencia.h"

using platform::Variant;

namespace {

// One set of functions shared by the whole process: written through DefinirServicosSegundaVia and
// read by Tributos and FormasDePagamento, which cannot work without them.
TGancho<TServicosSegundaVia> gServicosSegundaVia;

// The ticket's columns as the copy shows them; `porChave` adds the complement values.
std::string SqlPassagem(bool porChave) {
    // Both variants return the same column names, so PreencherPassagem reads either. By key the
    // complement table is joined and its two values enter Total; by Id they are constant zeros. A
    // fare of 50 with a boarding fee of 5 and an IntermediacaoValor of 2 totals 57 by key and 55
    // by Id. Modelo, Serie and Bilhete are trimmed for display, while the ...Chave columns keep
    // the stored padding that key lookups need. The lookups are scalar subselects with LIMIT 1, so
    // they cannot multiply the ticket's row.
    return std::string(
               "SELECT M.Id, M.Codigo, CONCAT(M.Codigo, ' - ', IFNULL(PE.NomeUsual, '')) AS Empresa, TRIM(M.Modelo) AS "
               "Modelo, TRIM(M.Serie) AS Serie, TRIM(M.Bilhete) AS Bilhete, M.Modelo AS ModeloChave, M.Serie AS "
               "SerieChave, M.Bilhete AS BilheteChave, CONCAT(L.Codigo, ' - ', LO.Nome, ' x ', LD.Nome) AS Linha, "
               "(SELECT COALESCE(NULLIF(PL.PrefixoANTT, ''), PL.Prefixo) FROM PrefixoLinha PL JOIN "
               "VeiculoPoderConcedente VP ON VP.Id = PL.VeiculoPoderConcedente_Id JOIN TipoVeiculo TV ON TV.Id = "
               "VP.TipoVeiculo_Id WHERE PL.Linha_Id = L.Id AND TV.CategoriaSAT = M.Categ ORDER BY PL.Ativo DESC, PL.Id "
               "LIMIT 1) AS Linha_Prefixo, M.Venda AS DataVenda, M.Hora AS HoraGravacao, CONCAT(A.Codigo, ' - ', "
               "A.Nome) AS Agencia, M.NomePass AS Passageiro_Nome, M.NumDoc AS Passageiro_Documento, M.Fone AS "
               "Passageiro_Telefone, CASE M.SitBilh WHEN 'N' THEN 'Normal' WHEN 'C' THEN 'Cancelada' WHEN 'D' THEN "
               "'Devolvida' WHEN 'S' THEN 'Substituída' ELSE M.SitBilh END AS SituacaoBilhete, M.TipoBilh AS "
               "TipoBilhete, (SELECT TV.Descricao_Reduzida FROM TipoVeiculo TV WHERE TV.CategoriaSAT = M.Categ ORDER BY "
               "TV.Id LIMIT 1) AS Categoria_Veiculo, CASE M.TipLin WHEN '1' THEN 'Municipal' WHEN '2' THEN 'Estadual' "
               "WHEN '3' THEN 'Federal' ELSE M.TipLin END AS TipoLinha, M.Viagem AS DataViagem, M.HorPart AS "
               "HoraViagem, CONCAT(O.Codigo, ' - ', O.Nome) AS Origem, CONCAT(D.Codigo, ' - ', D.Nome) AS Destino, "
               "CONCAT(E.Codigo, ' - ', E.Nome) AS Embarque, CONCAT(DS.Codigo, ' - ', DS.Nome) AS Desembarque, "
               "M.Poltrona, CASE M.Sentido WHEN '1' THEN 'Ida' WHEN '2' THEN 'Volta' ELSE M.Sentido END AS Sentido, "
               "IFNULL(M.Tarifa, 0) AS Tarifa, IFNULL(M.Seguro, 0) AS Seguro, IFNULL(M.TaxaEmb, 0) AS TaxaEmbarque, "
               "IFNULL(M.Pedagio, 0) AS Pedagio, ") +
           (porChave ? "IFNULL(C.IntermediacaoValor, 0) AS IntermediacaoValor, IFNULL(C.TaxaServicoValor, 0) AS "
                       "TaxaServicoValor, "
                     : "0 AS IntermediacaoValor, 0 AS TaxaServicoValor, ") +
           "IF(EXISTS(SELECT 1 FROM VendaRemarcacao VR WHERE VR.Msgpa50_Id = M.Id), 1, 0) AS JaRemarcada, "
           "IFNULL(M.Tarifa, 0) + IFNULL(M.Seguro, 0) + IFNULL(M.Balsa, 0) + IFNULL(M.Pedagio, 0) + IFNULL(M.ExcBag, "
           "0) + IFNULL(M.TaxaEmb, 0)" +
           (porChave ? " + IFNULL(C.IntermediacaoValor, 0) + IFNULL(C.TaxaServicoValor, 0)" : "") +
           " AS Total, (SELECT VI.Venda_Id FROM VendaItem VI JOIN ProdutoIndividual PI ON PI.Id = "
           "VI.ProdutoIndividual_Id JOIN Produto P ON P.Id = PI.Produto_Id JOIN PessoaEmpresa PEP ON PEP.Pessoa_Id = "
           "P.Pessoa_Id_Empresa JOIN ProdutoImpresso PIm ON PIm.Produto_Id = P.Id JOIN ModeloImpresso MI ON MI.Id = "
           "PIm.ModeloImpresso_Id JOIN SerieImpresso SI ON SI.Id = PIm.SerieImpresso_Id WHERE PEP.Codigo = M.Codigo "
           "AND LPAD(MI.Codigo, 10, ' ') = M.Modelo AND LPAD(SI.Codigo, 5, ' ') = M.Serie AND LPAD(PI.Numero, 10, "
           "'0') = M.Bilhete ORDER BY VI.Id DESC LIMIT 1) AS Venda_Id, (SELECT AP.ALP_Id FROM ALPPassagemEmitida AE "
           "JOIN ALPPassagem AP ON AP.Id = AE.ALPPassagem_Id WHERE AE.MSGPA50_Id = M.Id ORDER BY AE.Id DESC LIMIT 1) "
           "AS ALP_Id FROM DaRod.MSGPA50 M LEFT JOIN PessoaEmpresa PEE ON PEE.Codigo = M.Codigo LEFT JOIN Pessoa PE ON "
           "PE.Id = PEE.Pessoa_Id LEFT JOIN Linha L ON L.Codigo = M.CodLin LEFT JOIN Seccionamento LO ON LO.Id = "
           "L.SeccionamentoOrigem_Id LEFT JOIN Seccionamento LD ON LD.Id = L.SeccionamentoDestino_Id LEFT JOIN "
           "Seccionamento A ON A.Codigo = M.CodAgExt LEFT JOIN Seccionamento O ON O.Codigo = M.CodOrig LEFT JOIN "
           "Seccionamento D ON D.Codigo = M.CodDes LEFT JOIN Seccionamento E ON E.Codigo = M.CodEmb LEFT JOIN "
           "Seccionamento DS ON DS.Codigo = M.Desemb" +
           (porChave ? " LEFT JOIN DaRod.MSGPA50Complemento C ON C.MSGPA50_Id = M.Id" : "") +
           (porChave ? " WHERE M.Codigo = :Empresa AND M.Modelo = :Modelo AND M.Serie = :Serie AND M.Bilhete = :Bilhete "
                       "ORDER BY M.Id LIMIT 1"
                     : " WHERE M.Id = :Id");
}

// Copies the query's current row, so the caller must have checked Eof. It does not set p.Codigo:
// each caller fills that in from its own source.
void PreencherPassagem(platform::Query& q, TSegundaViaBilhete& s) {
    TMSGPA50& p = s.DadosPassagem;
    p.Id = q.FieldByName("Id").AsInteger();
    p.Empresa = q.FieldByName("Empresa").AsString();
    p.Modelo = q.FieldByName("Modelo").AsString();
    p.Serie = q.FieldByName("Serie").AsString();
    p.Bilhete = q.FieldByName("Bilhete").AsString();
    p.Linha = q.FieldByName("Linha").AsString();
    // Prefixo, Total, Venda_Id and ALP_Id belong to the copy itself, not to the ticket record.
    s.Prefixo = q.FieldByName("Linha_Prefixo").AsString();
    p.Venda = q.FieldByName("DataVenda").AsDateTime();
    p.Hora = q.FieldByName("HoraGravacao").AsDateTime();
    // Holds "code - name", and Tributos later cuts the agency code from its front, so the code
    // must stay first in this text.
    p.Agencia = q.FieldByName("Agencia").AsString();
    p.NomePass = q.FieldByName("Passageiro_Nome").AsString();
    p.NumDoc = q.FieldByName("Passageiro_Documento").AsString();
    p.Fone = q.FieldByName("Passageiro_Telefone").AsString();
    // From here several fields named after codes receive display text: SitBilh gets 'Cancelada'
    // rather than 'C', and CodOrig gets "code - name". Do not use them as keys.
    p.SitBilh = q.FieldByName("SituacaoBilhete").AsString();
    p.TipoBilh = q.FieldByName("TipoBilhete").AsString();
    p.Categ = q.FieldByName("Categoria_Veiculo").AsString();
    p.TipLin = q.FieldByName("TipoLinha").AsString();
    // A ticket without a travel date or time leaves these members as they were, instead of
    // converting a NULL into a date.
    if (!q.FieldByName("DataViagem").IsNull()) p.Viagem = q.FieldByName("DataViagem").AsDateTime();
    if (!q.FieldByName("HoraViagem").IsNull()) p.HorInic = q.FieldByName("HoraViagem").AsDateTime();
    p.CodOrig = q.FieldByName("Origem").AsString();
    p.CodDes = q.FieldByName("Destino").AsString();
    p.CodEmb = q.FieldByName("Embarque").AsString();
    p.Desemb = q.FieldByName("Desembarque").AsString();
    p.Poltrona = q.FieldByName("Poltrona").AsString();
    p.Sentido = q.FieldByName("Sentido").AsString();
    p.Tarifa = q.FieldByName("Tarifa").AsCurrency();
    p.Seguro = q.FieldByName("Seguro").AsCurrency();
    p.TaxaEmb = q.FieldByName("TaxaEmbarque").AsCurrency();
    p.Pedagio = q.FieldByName("Pedagio").AsCurrency();
    p.IntermediacaoValor = q.FieldByName("IntermediacaoValor").AsCurrency();
    p.TaxaServicoValor = q.FieldByName("TaxaServicoValor").AsCurrency();
    p.JaRemarcada = q.FieldByName("JaRemarcada").AsInteger();
    s.Total = q.FieldByName("Total").AsFloat();
    // NULL in the query when no sale item points to this form; ALP_Id is likewise NULL when there
    // is no ALPPassagemEmitida row for the ticket.
    s.Venda_Id = q.FieldByName("Venda_Id").AsInteger();
    s.ALP_Id = q.FieldByName("ALP_Id").AsInteger();
}

// The issuing company; `juncao` selects its PessoaEmpresa row as PE.
void PreencherEmpresa(const TContextoChamada& ctx, const std::string& juncao, const std::function<void(platform::Query&)>& parametros,
                      TPessoaEmpresa& e) {
    // `juncao` is pasted in after FROM and must come from the code; the values it needs go in as
    // parameters through `parametros`, which therefore runs after SetSQL.
    platform::Query q(ctx.ConexaoMysqlLeitura());
    // The joins after Pessoa are LEFT, so a company without an address or a legal-person row is
    // still found. The subselect picks one address, the lowest Id of the type that suits the
    // person: 'Residencial' for 'Física', 'Comercial' otherwise. The first phone that is not NULL
    // is taken. More joins follow `juncao`, so it cannot carry a WHERE and must put its conditions
    // in ON.
    q.SetSQL("SELECT P.Nome, P.NomeUsual, PJ.CNPJ, PJ.InscricaoEstadual, COALESCE(P.Telefone1, P.Telefone2, "
             "P.Telefone3) AS Telefone, EN.Logradouro, EN.Bairro, EN.Numero, EN.CEP, EN.Complemento, LC.Nome AS "
             "Cidade, UF.Nome AS UF, UF.Sigla AS UF_Sigla FROM " + juncao +
             " JOIN Pessoa P ON P.Id = PE.Pessoa_Id LEFT JOIN PessoaJuridica PJ ON PJ.Pessoa_Id = P.Id LEFT JOIN "
             "PessoaEndereco EN ON EN.Id = (SELECT X.Id FROM PessoaEndereco X WHERE X.Pessoa_Id = P.Id AND X.Tipo = "
             "IF(P.Tipo = 'Física', 'Residencial', 'Comercial') ORDER BY X.Id LIMIT 1) LEFT JOIN Localidade LC ON "
             "LC.Id = EN.Localidade_Id LEFT JOIN Uf UF ON UF.Id = LC.Uf_Id LIMIT 1");
    parametros(q);
    q.Open();
    // With no company found, `e` keeps what it had, and the copy goes on without those details.
    if (q.Eof()) return;
    e.Nome = q.FieldByName("Nome").AsString();
    e.NomeUsual = q.FieldByName("NomeUsual").AsString();
    e.CNPJ = q.FieldByName("CNPJ").AsString();
    e.InscEstadual = q.FieldByName("InscricaoEstadual").AsString();
    e.Telefone = q.FieldByName("Telefone").AsString();
    e.Endereco = q.FieldByName("Logradouro").AsString();
    e.Complemento = q.FieldByName("Complemento").AsString();
    e.Bairro = q.FieldByName("Bairro").AsString();
    // The house number is text in the table but an integer in the record, so an entry such as
    // "S/N" becomes 0.
    e.Numero = platform::StrToIntDef(q.FieldByName("Numero").AsString(), 0);
    e.CEP = q.FieldByName("CEP").AsString();
    e.Cidade = q.FieldByName("Cidade").AsString();
    e.UF = q.FieldByName("UF").AsString();
    e.UF_Sigla = q.FieldByName("UF_Sigla").AsString();
}

// Tax shares of the fare, by the agency in the ticket's agency text (its first four
// characters), rounded to cents with halves away from zero.
void Tributos(TMSGPA50& p) {
    // Works on a local copy of the services, so the functions tested here are the same ones called
    // below. If either is missing the whole copy fails, rather than printing without its taxes.
    const TServicosSegundaVia s = TSMImpressos::ServicosSegundaVia();
    if (!s.ICMSAgencia || !s.OutrosTributos)
        throw platform::Exception("Tributos da segunda via indisponíveis neste servidor.");
    // An agency text of "0123 - Centro" gives "0123". On an empty text substr(0, 4) returns an
    // empty string and does not throw, so a ticket that was not found gets this far too.
    p.PercICMS = s.ICMSAgencia(p.Agencia.substr(0, 4));
    p.PercOutros = s.OutrosTributos("OutrosTributos");
    const long double tarifa = p.Tarifa.ToDouble();
    // The rates are percentages: a fare of 33.33 at 12 gives 33.33 * 12 / 100 = 3.9996, stored as
    // 4.00. Each share is rounded separately from the full fare.
    p.ICMS = double(RoundDecimals(tarifa * p.PercICMS / 100, 2));
    p.Outros = double(RoundDecimals(tarifa * p.PercOutros / 100, 2));
}

std::string FormasDePagamento(const std::string& e, const std::string& m, const std::string& s, const std::string& b) {
    // Hands the ticket key on unchanged in the order company, model, series, ticket, and throws
    // when the service was not set.
    const TServicosSegundaVia sv = TSMImpressos::ServicosSegundaVia();
    if (!sv.FormasDePagamento)
        throw platform::Exception("Formas de pagamento da segunda via indisponíveis neste servidor.");
    return sv.FormasDePagamento(e, m, s, b);
}

// The time comes from the database, so entries written by different application servers share one
// clock; the "( Servidor )" in the history text refers to it.
std::string DataHoraServidor(platform::Connection& c) {
    platform::Query q(&c);
    q.Open("SELECT CURRENT_TIMESTAMP");
    return platform::DateTimeToStr(q.Fields(0).AsDateTime());
}

// One history entry of the copy, when a session and a reason are given; the session must
// be the caller's own.
void HistoricoSegundaVia(const TContextoChamada& ctx, int32_t passagem, const TSessao& s, const std::string& motivo) {
    // No reason, or a session with neither user nor agency, means the copy leaves no entry; that
    // is not an error.
    if (motivo.empty() || (s.Usuario_Id == 0 && s.Seccionamento_Codigo.empty())) return;
    // Checked before the ticket test, so a session that is not the caller's is refused even when
    // no ticket was found.
    VerificarPrincipalSessao(s);
    // Id 0 means that the lookup found no ticket, so there is nothing to attach an entry to.
    if (passagem == 0) return;
    platform::Connection& c = *ctx.ConexaoMysqlGravacao();
    // The labels are padded with dots to one width, and lines end in CRLF. The clock is read and
    // the entry written over the same write connection.
    dadosreferencia::GravarHistoricoPassagem(
        passagem,
        "Operação.....: Impressão 2ª Via - Bilhete de embarque\r\nData e hora..: " + DataHoraServidor(c) +
            " ( Servidor ) \r\nSeccionamento: " + s.Seccionamento_Codigo + " - " + s.Seccionamento_Nome +
            "\r\nUsuário......: " + s.Funcionario_Codigo + " - " + s.Funcionario_NomeUsual + "\r\nMotivo.......: " +
            motivo + "\r\n",
        &c);
}

}  // namespace

// To be called before copies are printed, with ICMSAgencia, OutrosTributos and FormasDePagamento
// all filled in; Tributos and FormasDePagamento throw if the one they need is missing.
void TSMImpressos::DefinirServicosSegundaVia(TServicosSegundaVia s) {
    gServicosSegundaVia.Definir(std::move(s));
}
// Returns the set by value, so a caller goes on with its own copy if the services are replaced
// meanwhile.
TServicosSegundaVia TSMImpressos::ServicosSegundaVia() {
    return gServicosSegundaVia.Obter();
}

// Gathers the copy from the ticket's key: ticket, company, replaced ticket, payment forms, taxes.
// The history entry comes last, so an exception in an earlier step leaves no record of a copy that
// was not delivered.
std::shared_ptr<TSegundaViaBilhete> TSMImpressos::ImprimirSegundaViaBilhete(const std::string& pEmpresa,
                                                                            const std::string& pModelo,
                                                                            const std::string& pSerie,
                                                                            const std::string& pBilhete,
                                                                            const TSessao& pSessao,
                                                                            const std::string& pMotivo) {
    // With a reason given, the session is checked before any data is read; HistoricoSegundaVia
    // checks it again just before writing.
    if (!pMotivo.empty()) VerificarPrincipalSessao(pSessao);
    auto r = std::make_shared<TSegundaViaBilhete>();
    // Set from the argument because PreencherPassagem leaves it alone; it is therefore filled in
    // even when the ticket is not found.
    r->DadosPassagem.Codigo = pEmpresa;
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    q.SetSQL(SqlPassagem(true));
    q.ParamByName("Empresa").SetAsString(pEmpresa);
    // MSGPA50 stores its keys padded, so the arguments are brought to the stored form: model "57"
    // gets eight blanks in front, the series is filled to 5 characters, and ticket "123" becomes
    // "0000000123". Without this the equality would miss the row.
    q.ParamByName("Modelo").SetAsString(PadLeft(pModelo, 10, ' '));
    q.ParamByName("Serie").SetAsString(PadLeft(pSerie, 5, ' '));
    q.ParamByName("Bilhete").SetAsString(PadZeros(pBilhete, 10));
    q.Open();
    // A missing ticket is not an error here: the copy keeps the defaults, and the company and
    // payment forms are still looked up from the arguments.
    if (!q.Eof()) PreencherPassagem(q, *r);
    // Finds the company through a product with this company, model and series, so it does not
    // depend on the ticket row. The codes go in without padding, unlike in the ticket query,
    // because the model and series tables hold them plain.
    PreencherEmpresa(ContextoDe(*this), 
        "Produto JOIN PessoaEmpresa PE ON PE.Pessoa_Id = Produto.Pessoa_Id_Empresa JOIN ProdutoImpresso PIm ON "
        "PIm.Produto_Id = Produto.Id JOIN ModeloImpresso MI ON MI.Id = PIm.ModeloImpresso_Id JOIN SerieImpresso SI ON "
        "SI.Id = PIm.SerieImpresso_Id AND PE.Codigo = :Empresa AND MI.Codigo = :Modelo AND SI.Codigo = :Serie",
        [&](platform::Query& e) {
            e.ParamByName("Empresa").SetAsString(pEmpresa);
            e.ParamByName("Modelo").SetAsString(pModelo);
            e.ParamByName("Serie").SetAsString(pSerie);
        },
        r->PessoaEmpresa);
    // The replaced ticket is sought by Id, so this step needs a ticket that was found.
    if (r->DadosPassagem.Id) {
        platform::Query v(ContextoDe(*this).ConexaoMysqlGravacao());
        // The current ticket is the linked side and the one it replaced is the principal. With
        // several links the oldest by PV.Id is taken. The fifth column is a sum, not the bare
        // fare: 40 plus a fee of 3, insurance of 1 and no ferry gives 44, which goes into Tarifa
        // below.
        v.SetSQL("SELECT TRIM(M.Codigo), TRIM(M.Modelo), TRIM(M.Serie), TRIM(M.Bilhete), IFNULL(M.Tarifa, 0) + "
                 "IFNULL(M.TaxaEmb, 0) + IFNULL(M.Seguro, 0) + IFNULL(M.Balsa, 0) FROM PassagemVinculo PV JOIN "
                 "DaRod.MSGPA50 M ON M.Id = PV.Passagem_Id_Principal WHERE PV.Passagem_Id_Vinculada = :Id ORDER BY "
                 "PV.Id LIMIT 1");
        v.ParamByName("Id").SetAsInteger(r->DadosPassagem.Id);
        v.Open();
        if (!v.Eof()) {
            TMSGPA50& s = r->DadosPassagemSubstituida;
            s.Empresa = v.Fields(0).AsString();
            s.Modelo = v.Fields(1).AsString();
            s.Serie = v.Fields(2).AsString();
            s.Bilhete = v.Fields(3).AsString();
            s.Tarifa = v.Fields(4).AsCurrency();
        }
    }
    // Takes the arguments as received, while the method by Id passes the padded values stored in
    // the ticket.
    r->FormasDePagamento = FormasDePagamento(pEmpresa, pModelo, pSerie, pBilhete);
    Tributos(r->DadosPassagem);
    HistoricoSegundaVia(ContextoDe(*this), r->DadosPassagem.Id, pSessao, pMotivo);
    return r;
}

// Same path as ImprimirSegundaViaBilhete, with the key taken from the ticket instead of the
// arguments. It does not look up a replaced ticket, so DadosPassagemSubstituida keeps its
// defaults.
std::shared_ptr<TSegundaViaBilhete> TSMImpressos::ImprimirSegundaViaBilhetePorID(int32_t pPassagem_Id,
                                                                                const TSessao& pSessao,
                                                                                const std::string& pMotivo) {
    if (!pMotivo.empty()) VerificarPrincipalSessao(pSessao);
    auto r = std::make_shared<TSegundaViaBilhete>();
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    q.SetSQL(SqlPassagem(false));
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.Open();
    // Hold the key as stored, padding included, for the payment lookup; the fields in
    // DadosPassagem are trimmed. They stay empty when the ticket is not found.
    std::string modelo, serie, bilhete;
    if (!q.Eof()) {
        PreencherPassagem(q, *r);
        // Trimmed because it is compared with PessoaEmpresa.Codigo in the company lookup below.
        r->DadosPassagem.Codigo = platform::Trim(q.FieldByName("Codigo").AsString());
        modelo = q.FieldByName("ModeloChave").AsString();
        serie = q.FieldByName("SerieChave").AsString();
        bilhete = q.FieldByName("BilheteChave").AsString();
    }
    // Without a ticket there is no company code, so the lookup is skipped. The one-row subselect K
    // brings the bound code in as a table, which lets the condition sit in the ON clause that
    // PreencherEmpresa requires.
    if (!r->DadosPassagem.Codigo.empty())
        PreencherEmpresa(ContextoDe(*this), "(SELECT :Empresa AS Codigo) K JOIN PessoaEmpresa PE ON PE.Codigo = K.Codigo",
                         [&](platform::Query& e) { e.ParamByName("Empresa").SetAsString(r->DadosPassagem.Codigo); },
                         r->PessoaEmpresa);
    r->FormasDePagamento = FormasDePagamento(r->DadosPassagem.Codigo, modelo, serie, bilhete);
    Tributos(r->DadosPassagem);
    // Last again, after the steps that can throw; with Id 0 it writes nothing.
    HistoricoSegundaVia(ContextoDe(*this), r->DadosPassagem.Id, pSessao, pMotivo);
    return r;
}

namespace {

// Shared by the two voucher methods, which differ only in the operation's text. Unlike
// HistoricoSegundaVia it records no reason, and it passes iPassagem on without testing it for 0.
void HistoricoVoucher(const TContextoChamada& ctx, const char* operacao, int32_t iPassagem, const std::string& sSeccionamento_Codigo,
                      const std::string& sSeccionamento_Nome, const std::string& sFuncionario_CodigoSAT,
                      const std::string& sFuncionario_NomeUsual) {
    // The agency code is checked against the caller before the database is touched; the names and
    // the employee code are written to the entry just as received.
    VerificarPrincipalSeccionamentoCodigo(sSeccionamento_Codigo);
    platform::Connection& c = *ctx.ConexaoMysqlGravacao();
    dadosreferencia::GravarHistoricoPassagem(iPassagem,
                                       std::string("Operação.....: ") + operacao + "\r\nData e hora..: " +
                                           DataHoraServidor(c) + " ( Servidor ) \r\nSeccionamento: " +
                                           sSeccionamento_Codigo + " - " + sSeccionamento_Nome +
                                           "\r\nUsuário......: " + sFuncionario_CodigoSAT + " - " +
                                           sFuncionario_NomeUsual,
                                       &c);
}

}  // namespace

// Records the event only; the voucher itself is not printed here, and the same holds for
// HistoricoGerarPDFVoucherBPe.
void TSMImpressos::HistoricoReimpressaoVoucherBPe(int32_t iPassagem, const std::string& sSeccionamento_Codigo,
                                                  const std::string& sSeccionamento_Nome,
                                                  const std::string& sFuncionario_CodigoSAT,
                                                  const std::string& sFuncionario_NomeUsual) {
    HistoricoVoucher(ContextoDe(*this), "Reimpresão de passagem ( Voucher/BPe )", iPassagem, sSeccionamento_Codigo, sSeccionamento_Nome,
                     sFuncionario_CodigoSAT, sFuncionario_NomeUsual);
}

void TSMImpressos::HistoricoGerarPDFVoucherBPe(int32_t iPassagem, const std::string& sSeccionamento_Codigo,
                                               const std::string& sSeccionamento_Nome,
                                               const std::string& sFuncionario_CodigoSAT,
                                               const std::string& sFuncionario_NomeUsual) {
    HistoricoVoucher(ContextoDe(*this), "Geração de PDF da passagem ( Voucher/BPe )", iPassagem, sSeccionamento_Codigo,
                     sSeccionamento_Nome, sFuncionario_CodigoSAT, sFuncionario_NomeUsual);
}

// Takes one settlement's number but reports on the whole sale: if settlements 5 and 6 belong to
// one sale, asking for 5 returns both blocks, in Id order. pXE chooses which tables are read and,
// with them, which lines are printed.
std::string TSMImpressos::DadosAcertoTEF(int32_t pAcerto, bool pXE) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    if (pXE) {
        // Estabelecimento is a constant NULL here, which keeps the column list equal to that of
        // the other query. The joins through PlanoAcertoTEF supply the value, and a settlement
        // linked to several PlanoAcerto rows gives one block for each.
        q.SetSQL("SELECT A.Id, A.DataRegistro AS Data, CONCAT(IFNULL(B.Descricao, ''), ' - ', IFNULL(R.Descricao, '')) "
                 "AS Tipo, A.CodigoAutorizacao AS Autorizacao, A.NSU, NULL AS Estabelecimento, A.QtdParcela, PA.Valor "
                 "FROM AcertoTEF A JOIN PlanoAcertoTEF PAT ON PAT.AcertoTEF_Id = A.Id JOIN PlanoAcerto PA ON PA.Id = "
                 "PAT.PlanoAcerto_Id JOIN PlanoPagto PP ON PP.Id = PA.PlanoPagto_Id LEFT JOIN RedeTEF R ON R.Id = "
                 "A.RedeTEF_Id LEFT JOIN BandeiraTEF B ON B.Id = A.BandeiraTEF_Id WHERE A.Venda_Id = (SELECT X.Venda_Id "
                 "FROM AcertoTEF X WHERE X.Id = :Acerto) ORDER BY A.Id");
    } else {
        // The number is first taken as a VendaPagamento Id and, if that gives no sale, as an
        // AcertoTEF Id. When both tables have the number, the VendaPagamento sale wins.
        q.SetSQL("SELECT I.Id, I.DataHoraRegistro AS Data, I.Operadora AS Tipo, I.AutorizacaoCodigo AS Autorizacao, "
                 "I.ComprovanteNSU AS NSU, I.EstabelecimentoCodigo AS Estabelecimento, I.QtdParcela, P.Valor FROM "
                 "VendaPagamentoItem I JOIN VendaPagamento P ON P.Id = I.VendaPagamento_Id WHERE P.Venda_Id = "
                 "COALESCE((SELECT X.Venda_Id FROM VendaPagamento X WHERE X.Id = :Acerto ORDER BY X.Id DESC LIMIT 1), "
                 "(SELECT X.Venda_Id FROM AcertoTEF X WHERE X.Id = :Acerto)) ORDER BY I.Id");
    }
    // One binding serves both queries, although the second names :Acerto twice.
    q.ParamByName("Acerto").SetAsInteger(pAcerto);
    std::string r;
    for (q.Open(); !q.Eof(); q.Next()) {
        const platform::TDateTime d = q.FieldByName("Data").AsDateTime();
        std::string data = platform::DateToStr(d);
        // The time is printed only for the VendaPagamentoItem rows, whose column holds date and
        // time; DataRegistro is shown as a date alone.
        if (!pXE) data += " " + platform::TimeToStr(d);
        // Each row becomes a block closed by its own dashes, so several settlements simply follow
        // one another in the text.
        r += "Acerto n.º " + q.FieldByName("Id").AsString() + "\r\n----------\r\n";
        r += "Data da operação: " + data + "\r\n";
        r += "Tipo de operação: " + q.FieldByName("Tipo").AsString() + "\r\n";
        r += "Autorização.....: " + q.FieldByName("Autorizacao").AsString() + "\r\n";
        r += "NSU.............: " + q.FieldByName("NSU").AsString() + "\r\n";
        if (!pXE) r += "Estabelecimento.: " + q.FieldByName("Estabelecimento").AsString() + "\r\n";
        r += "Parcelas........: " + q.FieldByName("QtdParcela").AsString() + "\r\n";
        r += "Valor...........: " + FormatMoney(q.FieldByName("Valor").AsFloat()) + "\r\n";
        r += "----------\r\n";
    }
    // Empty when the number leads to no sale or the sale has no settlements; no exception is
    // raised for that.
    return r;
}
