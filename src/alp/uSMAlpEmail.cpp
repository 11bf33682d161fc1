// uSMAlp, customer e-mails: the purchase summary of a phone sale and the message that
// carries the payment link, queued as EnviarEmail rows for the mailer. The bodies are the
// templates of uAlpEmailModelos.h; every value taken from the database is HTML-escaped
// before it goes into them, only the fragments built here (item rows, receipt lines) stay
// HTML.
#include <string>
#include <vector>

#include "alp/uAlpEmailModelos.h"
#include "alp/uAlpComum.h"
#include "alp/uSMAlp.h"
#include "base/KaNumbers.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"

namespace {

// One row per reservation of each itinerary (an itinerary without reservation gives one
// row); the customer is required.
const char* const kConsultaEmail =
    "SELECT Alp.Id AS VOUCHER_Id, Alp.Numero AS VOUCHER_Numero, Alp.DataOperacao, Alp.Tipo AS TipoAlp, "
    "CONCAT(SD.Codigo, ' - ', SD.Nome) AS AgenciaDestinoAlp_Nome, Cli.Nome AS ClientePagador_Nome, "
    "SUBSTRING_INDEX(TRIM(Cli.Nome), ' ', 1) AS ClientePagador_PrimeiroNome, IFNULL(CliF.CPF, CliJ.CNPJ) AS "
    "ClientePagador_CPFCNPJ, Cli.Telefone1 AS ClientePagador_Telefone, Cli.Email AS Cliente_Email, "
    "IF(IFNULL(Alp.Pessoa_Nome_Destino, '') <> '', Alp.Pessoa_Nome_Destino, Ret.Nome) AS ResponsavelRetirada_Nome, "
    "IF(IFNULL(Alp.Pessoa_Docto_Destino, '') <> '', Alp.Pessoa_Docto_Destino, IFNULL(RetF.CPF, RetJ.CNPJ)) AS "
    "ResponsavelRetirada_CPFCNPJ, IF(IFNULL(Alp.Pessoa_Telefone_Destino, '') <> '', Alp.Pessoa_Telefone_Destino, "
    "Ret.Telefone1) AS ResponsavelRetirada_Telefone, CONCAT(SO.Nome, '-', UFO.Sigla) AS AgenciaOrigem_NomeUF, "
    "CONCAT(SDe.Nome, '-', UFD.Sigla) AS AgenciaDestino_NomeUF, TIMESTAMP(CAST(M.Viagem AS DATE), M.HorPart) AS "
    "ViagemDataHora, IFNULL(UPPER(NULLIF(M.NomePass, '')), 'Em aberto') AS NomePassageiro, "
    "IFNULL(NULLIF(M.Poltrona, ''), 'Em aberto') AS NumeroPoltrona, P.Quantidade, (SELECT L.LinkCurto FROM "
    "AlpPagamentoLink L WHERE L.Alp_Id = Alp.Id ORDER BY L.Id DESC LIMIT 1) AS Pagamento_LinkCurto, "
    "(IFNULL(P.Tarifa, 0) + IFNULL(P.Seguro, 0) + IFNULL(P.TaxaEmbarque, 0) + IFNULL((SELECT SUM(A.Valor) FROM "
    "AlpPassagemAdicional A WHERE A.ALPPassagem_Id = P.Id), 0) - IFNULL((SELECT SUM(D.Valor) FROM "
    "AlpPassagemDesconto D WHERE D.ALPPassagem_Id = P.Id), 0)) * IFNULL(P.Quantidade, 0) AS Valor, "
    "(SELECT GROUP_CONCAT(R.ComprovanteTEF ORDER BY R.Id SEPARATOR '\\n\\n') FROM AlpRecebimento R WHERE "
    "R.ALP_Id = Alp.Id) AS ComprovanteTEF, COALESCE((SELECT GROUP_CONCAT(R.ComprovanteTEF ORDER BY R.Id "
    "SEPARATOR '\\n\\n') FROM AlpRecebimento R WHERE R.ALP_Id = Alp.Id), (SELECT GROUP_CONCAT(T.Comprovante "
    "ORDER BY T.Id SEPARATOR '\\n\\n') FROM ALPAcertoTEF X JOIN AcertoTEF T ON T.Id = X.AcertoTEF_Id WHERE "
    "X.ALP_Id = Alp.Id), (SELECT GROUP_CONCAT(T.Comprovante2Via ORDER BY T.Id SEPARATOR '\\n\\n') FROM "
    "ALPPlanoAcerto APA JOIN PlanoAcertoTEF PT ON PT.PlanoAcerto_Id = APA.PlanoAcerto_Id JOIN AcertoTEF T ON "
    "T.Id = PT.AcertoTEF_Id WHERE APA.ALP_Id = Alp.Id), '') "
    "AS Comprovante FROM Alp JOIN Pessoa Cli ON Cli.Id = Alp.Pessoa_Id_Cliente "
    "LEFT JOIN PessoaFisica CliF ON CliF.Pessoa_Id = Cli.Id LEFT JOIN PessoaJuridica CliJ ON CliJ.Pessoa_Id = Cli.Id "
    "LEFT JOIN Pessoa Ret ON Ret.Id = Alp.Pessoa_Id_Destino LEFT JOIN PessoaFisica RetF ON RetF.Pessoa_Id = Ret.Id "
    "LEFT JOIN PessoaJuridica RetJ ON RetJ.Pessoa_Id = Ret.Id "
    "LEFT JOIN Seccionamento SD ON SD.Id = Alp.Seccionamento_Id_AgenciaDestino "
    "LEFT JOIN AlpPassagem P ON P.ALP_Id = Alp.Id LEFT JOIN AlpPassagemReserva AR ON AR.AlpPassagem_Id = P.Id "
    "LEFT JOIN DaROD.MSGPA50 M ON M.Id = AR.MSGPA50_Id "
    "LEFT JOIN Seccionamento SO ON SO.Id = P.Seccionamento_Id_Origem LEFT JOIN Localidade LO ON LO.Id = "
    "SO.Localidade_Id LEFT JOIN UF UFO ON UFO.Id = LO.UF_Id "
    "LEFT JOIN Seccionamento SDe ON SDe.Id = P.Seccionamento_Id_Destino LEFT JOIN Localidade LD ON LD.Id = "
    "SDe.Localidade_Id LEFT JOIN UF UFD ON UFD.Id = LD.UF_Id "
    "WHERE Alp.Id = :Id ORDER BY P.Id, AR.Id";

// Works one character at a time, so the "&" of an entity just added is not escaped again: "a<b &
// c" becomes "a&lt;b &amp; c". Both quote marks are covered as well, so a value may also stand
// inside an HTML attribute. An escaped value can no longer contain "<#", which keeps later Trocar
// calls from reading database text as a placeholder.
std::string Escapar(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (const char c : s) {
        switch (c) {
            case '&': r += "&amp;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '"': r += "&quot;"; break;
            case '\'': r += "&#39;"; break;
            default: r += c;
        }
    }
    return r;
}

// Placeholders are ASCII: only ASCII letters are folded, so positions stay aligned.
std::string MaiusculasAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Every "<#nome>" of the text, letters in any case, becomes `valor`.
void Trocar(std::string& texto, const std::string& nome, const std::string& valor) {
    // The closing ">" is part of the search text, so a name that begins another name does not
    // match it: "Comprovante" leaves "<#Comprovante_TEF>" alone.
    const std::string alvo = MaiusculasAscii("<#" + nome + ">");
    // The search runs on an upper-case shadow copy while the replacement is made in the real text.
    // Every edit must be made in both with the same length, or the positions found in one would be
    // wrong in the other. For "Ola <#nome>!" and the value "Ana", the 7 characters at position 4
    // become 3 in both strings, and the search goes on at 7.
    std::string maiusculo = MaiusculasAscii(texto);
    size_t p = 0;
    while ((p = maiusculo.find(alvo, p)) != std::string::npos) {
        texto.replace(p, alvo.size(), valor);
        // Spaces stand in for the value in the shadow copy, so the inserted text keeps its length
        // but cannot match the placeholder being replaced.
        maiusculo.replace(p, alvo.size(), std::string(valor.size(), ' '));
        p += valor.size();
    }
}

// Gives the raw column text, with null read as empty. Escaping is left to the caller, because the
// address and the subject are not HTML while the template values are.
std::string Texto(platform::Query& q, const char* campo) {
    const auto& f = q.FieldByName(campo);
    return f.IsNull() ? std::string() : f.AsString();
}

// The template filled from the current row, column by column, every value escaped.
std::string Preencher(std::string modelo, platform::Query& q) {
    // The column aliases of kConsultaEmail are the placeholder names, so renaming an alias there
    // leaves its placeholder unfilled in the templates. A null column clears its placeholder. The
    // query is not moved, so the caller decides which row is used.
    for (int i = 0; i < q.FieldCount(); ++i)
        Trocar(modelo, q.Fields(i).Name(), q.Fields(i).IsNull() ? std::string() : Escapar(q.Fields(i).AsString()));
    return modelo;
}

// Builds one row of the item table from the query's current row. The result is HTML and must go
// into the page unescaped. Its placeholder names differ from the column aliases in places, for
// example "AgenciaOrigem_Nome" is filled from AgenciaOrigem_NomeUF, so each one is mapped here
// instead of through Preencher.
std::string Item(std::string modelo, platform::Query& q, bool comQuantidade) {
    Trocar(modelo, "AgenciaOrigem_Nome", Escapar(Texto(q, "AgenciaOrigem_NomeUF")));
    Trocar(modelo, "AgenciaDestino_Nome", Escapar(Texto(q, "AgenciaDestino_NomeUF")));
    // The query gives null here when no reservation is linked, and the text then matches the "Em
    // aberto" that the SQL itself gives for passenger and seat.
    Trocar(modelo, "Viagem_DataHora",
           q.FieldByName("ViagemDataHora").IsNull()
               ? std::string("Em aberto")
               : platform::FormatDateTime("dd/mm/yyyy hh:nn", q.FieldByName("ViagemDataHora").AsDateTime()));
    Trocar(modelo, "Passageiro_Nome", Escapar(Texto(q, "NomePassageiro")));
    Trocar(modelo, "Poltrona", Escapar(Texto(q, "NumeroPoltrona")));
    // Valor cannot be null, since the SQL wraps each part and the quantity in IFNULL; an ALP
    // without itinerary shows a value of zero.
    Trocar(modelo, "Valor", FormatMoney((long double)q.FieldByName("Valor").AsCurrency().ToDouble()));
    if (comQuantidade) Trocar(modelo, "Quantidade", Escapar(Texto(q, "Quantidade")));
    return modelo;
}

// The card receipt as lines: braces blanked, the merchant-copy title blanked, one upper-
// case line per "\"-separated piece, each escaped and ended by "<br>".
std::string Comprovante(const std::string& bruto) {
    std::string t = bruto;
    for (char& c : t)
        if (c == '{' || c == '}') c = ' ';
    const std::string via = "2a VIA-ESTABELECIMENTO";
    // The 22 characters of the title become 17 spaces, so what follows on that line moves 5 places
    // to the left. The step of 17 must stay equal to the number of spaces written, so that the
    // search resumes right after them. The match is case-sensitive and runs before the text is put
    // in upper case.
    for (size_t p = 0; (p = t.find(via, p)) != std::string::npos; p += 17) t.replace(p, via.size(), std::string(17, ' '));
    std::string r;
    size_t inicio = 0;
    // The piece after the last backslash is written before the loop ends, so "a\b" gives
    // "A<br>B<br>" and an empty text still gives one "<br>". For that reason the caller tests for
    // an empty receipt first.
    for (;;) {
        const size_t fim = t.find('\\', inicio);
        // Upper case comes before escaping; the other way round, an entity such as "&amp;" would
        // be turned into "&AMP;".
        r += Escapar(platform::UpperCase(t.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio))) +
             "<br>";
        if (fim == std::string::npos) break;
        inicio = fim + 1;
    }
    return r;
}

// A mail header field ends at a line break, so text after one would be taken as a further header
// or as the body.
bool TemQuebra(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Inserts one EnviarEmail row. The sender comes from a global parameter, and the three header
// fields are checked before the insert, so a refused message leaves no row. The body is not
// checked, since line breaks are normal there.
void Enfileirar(const std::string& destinatario, const std::string& assunto, const std::string& mensagem) {
    const std::string remetente = ParametroGlobal().AsString("ALP_EnviarEmail_Remetente");
    for (const auto& [campo, valor] : {std::pair<const char*, const std::string*>{"Remetente", &remetente},
                                      {"Destinatario", &destinatario},
                                      {"Assunto", &assunto}})
        if (TemQuebra(*valor)) throw platform::Exception(std::string("E-mail recusado: quebra de linha em ") + campo + ".");
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL("INSERT INTO EnviarEmail(Remetente, Destinatario, Assunto, TipoMensagem, Mensagem) VALUES (:Remetente, "
              ":Destinatario, :Assunto, :TipoMensagem, :Msg); ");
    q->ParamByName("Remetente").SetAsString(remetente);
    q->ParamByName("Destinatario").SetAsString(destinatario);
    q->ParamByName("Assunto").SetAsString(assunto);
    q->ParamByName("TipoMensagem").SetAsString("html");
    q->ParamByName("Msg").SetAsMemo(mensagem);
    q->ExecSQL();
}

// The ALP's rows; an ALP, customer or address missing queues nothing.
std::unique_ptr<platform::Query> AbrirConsulta(int32_t Alp_Id) {
    // The ALP's customer is written to by the agency that sold it.
    alp::VerificarAlpDoPrincipal(*VelumarServidor->ConexaoMysqlGravacao(), Alp_Id);
    // The customer is an inner join, so an unknown ALP and an ALP without customer both give no
    // row; a null or blank address is caught by the trimmed text. The query is returned open on
    // its first row, which the callers need for the page's header data before they walk through
    // the items.
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL(kConsultaEmail);
    q->ParamByName("Id").SetAsInteger(Alp_Id);
    q->Open();
    if (q->Eof() || platform::Trim(Texto(*q, "Cliente_Email")).empty())
        throw platform::Exception("ALP sem cliente ou e-mail para envio.");
    return q;
}

}  // namespace

void TSMAlp::PublishEmail(platform::rpc::MethodTable<TSMAlp>& t) {
    namespace rule = platform::rpc::rule;
    // Both methods meet this rule through AbrirConsulta, which checks the agency and reads the
    // address from the customer's record; neither takes an address from the caller.
    constexpr const char* kRegraEmail =
        "the ALP's issuing agency must be the principal's (none recorded: refused); the message "
        "goes only to the ALP's own customer address as recorded";
    t.Publish("EnviarEmailClienteTelevenda", &TSMAlp::EnviarEmailClienteTelevenda, {"pAlp_Id"})
        .Writes(rule::Owner, kRegraEmail);
    t.Publish("EnviarEmailLinkPagamento", &TSMAlp::EnviarEmailLinkPagamento, {"pAlp_Id"})
        .Writes(rule::Owner, kRegraEmail);
}

void TSMAlp::EnviarEmailClienteTelevenda(int32_t pAlp_Id) {
    auto q = AbrirConsulta(pAlp_Id);
    const std::string destinatario = platform::LowerCase(platform::Trim(Texto(*q, "Cliente_Email")));
    const std::string assunto = "Compra via televenda nº " + Texto(*q, "VOUCHER_Numero");
    // Must run before the item loop: it reads the first row, and after the loop the query stands
    // at its end.
    std::string dados = Preencher(alpemail::kTelevendaDados, *q);
    // The SQL takes the first source that is not null: the receipts of AlpRecebimento, then those
    // linked through ALPAcertoTEF, then the second copies reached through ALPPlanoAcerto. The text
    // goes into its own placeholder because Preencher would escape the "<br>" that Comprovante
    // adds.
    const std::string comprovante = Texto(*q, "Comprovante");
    Trocar(dados, "Comprovante_TEF", comprovante.empty() ? std::string() : Comprovante(comprovante));
    std::string pagina = alpemail::kTelevendaPagina;
    Trocar(pagina, "HTML_Televenda_EstruturaDados", dados);
    std::string itens;
    for (; !q->Eof(); q->Next()) itens += Item(alpemail::kTelevendaItem, *q, false);
    Trocar(pagina, "SHTML_TelevendaEstruturaItens", itens);
    Enfileirar(destinatario, assunto, pagina);
}

void TSMAlp::EnviarEmailLinkPagamento(int32_t pAlp_Id) {
    auto q = AbrirConsulta(pAlp_Id);
    const std::string destinatario = platform::LowerCase(platform::Trim(Texto(*q, "Cliente_Email")));
    std::string pagina = alpemail::kLinkPagina;
    // The three parts are filled from the first row, before the loop moves the query, and go into
    // the page as finished HTML. The link shown is the newest AlpPagamentoLink of the ALP, the one
    // with the highest Id.
    Trocar(pagina, "HTML_LinkDePagamento_EstruturaDados_Header", Preencher(alpemail::kLinkCabecalho, *q));
    Trocar(pagina, "HTML_LinkDePagamento_EstruturaDados_Body", Preencher(alpemail::kLinkCorpo, *q));
    Trocar(pagina, "HTML_LinkDePagamento_EstruturaDados_Footer", Preencher(alpemail::kLinkRodape, *q));
    std::string itens;
    // Unlike the televenda items, these rows also show the quantity, hence the true.
    for (; !q->Eof(); q->Next()) itens += Item(alpemail::kLinkItem, *q, true);
    Trocar(pagina, "SHTML_LinkDePagamento_EstruturaItens", itens);
    Enfileirar(destinatario, "Falta pouco para você concluir sua compra", pagina);
}
