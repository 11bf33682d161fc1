// uSMPessoaConsultas: the person look-ups and customer checks: who has a document, the
// contacts of a customer, passengers and dependants, situation histories, refund
// accounts, student data, e-mail preferences, anti-fraud data, the allow list, the debt
// block and the residential address. Nothing here writes. Every document, id and name a
// caller sends is bound; the one column name a caller chooses (VerificaPreferenciaEmail)
// is one of the table's four flags or refused. What a counter sale needs to find and fill
// a passenger (name, document number, phone) answers every agency; full documents, birth
// date, address, web e-mail and the refund account answer the user administrator, or the
// agency that sold to the customer (host/uDadosPessoais.h): a reader that answers nothing
// else refuses, the student look-up leaves those columns empty.
#include <string>

#include "host/uContextoChamada.h"
#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "persons/uSMPessoa.h"
#include "persons/uSMPessoaComum.h"
#include "platform/core/Text.h"

using platform::Variant;

// Answers remote look-ups about people, found either by document or by id, and registers those
// look-ups in the method table. Most of them follow one path: take the call context from the
// object, open a query on its read or write connection, bind the caller's value and hand the rows
// back as a packet. The two Pacote helpers carry that path for single-parameter statements, and
// methods with more parameters or scalar answers spell it out. Where restricted data would be the
// whole answer, the permission check runs before the query. The debt rule lives in
// ClienteBloqueado, which is not published and serves both the document look-up and
// VerificarNegativacaoCliente.
void TSMPessoa::PublishConsultas(platform::rpc::MethodTable<TSMPessoa>& t) {
    using platform::rpc::Out;
    t.Publish("Pessoa_Id", &TSMPessoa::Pessoa_Id, {"CPF_CNPJ"}).Reads();
    t.Publish("CPF_CNPJ_SetText", &TSMPessoa::CPF_CNPJ_SetText, {"NumDoc", "ValidarCliente"}).Reads();
    t.Publish("NumDocSetText", &TSMPessoa::NumDocSetText, {"NumDoc"}).Reads();
    t.Publish("PessoaDependente", &TSMPessoa::PessoaDependente, {"NumDoc"}).Reads();
    t.Publish("DadosPassageiro", &TSMPessoa::DadosPassageiro, {"Id"}).Reads();
    t.Publish("ConsultaPassageiro", &TSMPessoa::ConsultaPassageiro, {"pPessoa_Id"}).Reads();
    t.Publish("ConsultaPessoaSituacao", &TSMPessoa::ConsultaPessoaSituacao, {"NumDoc"}).Reads();
    t.Publish("CarregarPessoaIdosoSituacao", &TSMPessoa::CarregarPessoaIdosoSituacao, {"pPessoa_Id"}).Reads();
    t.Publish("CarregarPessoaJovemSituacao", &TSMPessoa::CarregarPessoaJovemSituacao, {"pPessoa_Id"}).Reads();
    t.Publish("CarregarDadosEstudanteDlg", &TSMPessoa::CarregarDadosEstudanteDlg, {"pCPF", "pTipo"}).Reads();
    t.Publish("CarregarContaReembolso", &TSMPessoa::CarregarContaReembolso, {"pPessoa_Id"}).Reads();
    t.Publish("CarregarPessoaEmailPreferencia", &TSMPessoa::CarregarPessoaEmailPreferencia, {"iPessoa_Id"}).Reads();
    t.Publish("CarregarPessoaAntiFraude", &TSMPessoa::CarregarPessoaAntiFraude, {"pPessoa_Id"}).Reads();
    // The argument names follow the order of the method's parameters. Those wrapped in Out are the
    // reference strings the method fills, so only iPessoa_Id comes from the caller.
    t.Publish("CarregarDadosClienteLinkPagamento", &TSMPessoa::CarregarDadosClienteLinkPagamento,
              {"iPessoa_Id", Out("Nome"), Out("CPF_CNPJ"), Out("Telefone"), Out("Email")}).Reads();
    t.Publish("CarregarGenero", &TSMPessoa::CarregarGenero, {"pNome"}).Reads();
    t.Publish("CarregarPesoCampos", &TSMPessoa::CarregarPesoCampos, {"Peso"}).Reads();
    t.Publish("VerificaPreferenciaEmail", &TSMPessoa::VerificaPreferenciaEmail, {"pPessoa_Id", "pTipoEmail"}).Reads();
    t.Publish("VerificarClienteListaBranca", &TSMPessoa::VerificarClienteListaBranca, {"pCliente_Id"}).Reads();
    t.Publish("VerificaEnderecoResidencial", &TSMPessoa::VerificaEnderecoResidencial, {"pCliente_Id"}).Reads();
    t.Publish("VerificarNegativacaoCliente", &TSMPessoa::VerificarNegativacaoCliente, {"Cliente_Id"}).Reads();
}

namespace {

// A packet of a statement with one text or integer parameter, on the read connection
// unless the write connection is asked for (look-ups that must see this session's writes).
Variant Pacote(const TContextoChamada& ctx, const std::string& sql, const std::string& nome, const std::string& valor, bool gravacao = false) {
    auto q = gravacao ? ctx.CriarADQueryGravacao() : ctx.CriarADQueryLeitura();
    q->SetSQL(sql);
    q->ParamByName(nome).SetAsString(valor);
    q->Open();
    return ctx.ResultOleVariantQuery(*q);
}

// Twin of the overload above for ids. The type of the fourth argument picks between them, so a
// document is bound as text and an id as a number. The last argument must be passed as true by
// look-ups that follow a save in the same dialogue; left out, the read connection is used.
Variant Pacote(const TContextoChamada& ctx, const std::string& sql, const std::string& nome, int32_t valor, bool gravacao = false) {
    auto q = gravacao ? ctx.CriarADQueryGravacao() : ctx.CriarADQueryLeitura();
    q->SetSQL(sql);
    q->ParamByName(nome).SetAsInteger(valor);
    q->Open();
    return ctx.ResultOleVariantQuery(*q);
}

// Splices the residential address and its city into a statement that already has Pessoa in its
// FROM clause; the blanks at both ends keep it apart from the text around it. The address type is
// tested in the ON clause on purpose: a person without such an address keeps the row with NULL
// address columns, whereas the same test in WHERE would drop the person. Two residential addresses
// for one person would give two joined rows.
const char* const kResidencia =
    " LEFT JOIN PessoaEndereco ON PessoaEndereco.Pessoa_Id = Pessoa.Id AND PessoaEndereco.Tipo = \"Residencial\""
    " LEFT JOIN Localidade ON Localidade.Id = PessoaEndereco.Localidade_Id ";

}  // namespace

// Finds the id behind a document. The text is formatted before its length is tested, because the
// length picks the table: eleven CPF digits plus two dots and a hyphen make 14 characters, while a
// masked CNPJ has 18. The stored documents are compared in that same masked form.
int32_t TSMPessoa::Pessoa_Id(const std::string& CPF_CNPJ) {
    const std::string doc = FormatCPFCNPJ(CPF_CNPJ);
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // A masked CPF has 14 characters; anything else is searched as a CNPJ.
    if (platform::CharLength(doc) == 14)
        q->SetSQL(
            "SELECT Pessoa.Id FROM Pessoa JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id WHERE "
            "PessoaFisica.CPF = :Documento");
    else
        q->SetSQL(
            "SELECT Pessoa.Id FROM Pessoa JOIN PessoaJuridica ON PessoaJuridica.Pessoa_Id = Pessoa.Id WHERE "
            "PessoaJuridica.CNPJ = :Documento");
    q->ParamByName("Documento").SetAsString(doc);
    q->Open();
    // Zero stands for "nobody has this document", so callers must test for it before using the
    // result as an id.
    return q->IsEmpty() ? 0 : q->Fields(0).AsInteger();
}

// Tells whether a confirmed debt entry blocks the customer, judging by the newest confirmed entry
// alone. If that entry has a cancellation the answer is false, even when older confirmed ones
// exist. Nome is written only when the answer is true; otherwise it keeps what the caller had in
// it.
bool TSMPessoa::ClienteBloqueado(int32_t Pessoa_Id, std::string& Nome) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // The cancellation is tested first in the CASE because a cancelled entry still has Confirmada
    // set and would otherwise read as CONFIRMADA. The WHERE clause already drops unconfirmed
    // entries, so a later unconfirmed entry does not hide an earlier confirmed one. Date and then
    // time, both descending, put the newest entry in the single row kept.
    q->SetSQL(
        "SELECT   Negativacao.Pessoa_Id,   Pessoa.Nome AS pessoa_Nome,   CASE     WHEN (EXISTS(SELECT Id FROM "
        "NegativacaoCancel WHERE NegativacaoCancel.Negativacao_Id = Negativacao.Id)) THEN \"CANCELADA\"     WHEN "
        "Negativacao.Confirmada THEN \"CONFIRMADA\"   ELSE     \"NÃO CONFIRMADA\"   END AS Situacao FROM   "
        "Negativacao   JOIN Pessoa ON Pessoa.Id = Negativacao.Pessoa_Id WHERE   Negativacao.Pessoa_Id = :Pessoa_Id "
        "AND   Negativacao.Confirmada <> 0 ORDER BY Negativacao.DataOperacao DESC, Negativacao.HoraOperacao DESC "
        "LIMIT 1 ");
    q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
    q->Open();
    if (q->IsEmpty() || q->FieldByName("Situacao").AsString() != "CONFIRMADA") return false;
    Nome = q->FieldByName("pessoa_Nome").AsString();
    return true;
}

// Finds a person by document for the counter and, when asked, refuses a customer with a debt
// block. Unlike Pessoa_Id, it compares NumDoc exactly as sent, so the caller must pass it already
// masked.
Variant TSMPessoa::CPF_CNPJ_SetText(const std::string& NumDoc, bool ValidarCliente) {
    // The nested IFs return the first phone that is filled: with Telefone1 empty and Telefone2
    // filled, Telefone2 comes back. A NULL phone fails the comparison with an empty text and is
    // passed over too; with none filled the result is an empty text. The web e-mail is returned
    // under two column names, and callers may read either.
    std::string sql =
        "SELECT Pessoa.Id, Pessoa.Nome,   IF(Pessoa.Telefone1 <> \"\", Pessoa.Telefone1,   IF(Pessoa.Telefone2 <> "
        "\"\", Pessoa.Telefone2,   IF(Pessoa.Telefone3 <> \"\", Pessoa.Telefone3, \"\"))) AS Telefone,   "
        "Pessoa.eMailWeb AS Email,   Pessoa.EmailWeb FROM Pessoa ";
    // Any 14-character document is taken for a masked CPF.
    if (platform::CharLength(NumDoc) == 14)
        sql += "  JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id WHERE PessoaFisica.CPF = :NumDoc";
    else
        sql += "  JOIN PessoaJuridica ON PessoaJuridica.Pessoa_Id = Pessoa.Id WHERE PessoaJuridica.CNPJ = :NumDoc";
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(sql);
    q->ParamByName("NumDoc").SetAsString(NumDoc);
    q->Open();
    // The block is checked only when somebody was found; an unknown document is not an error and
    // gives an empty packet. ClienteBloqueado opens a query of its own, so q still stands on its
    // rows when the packet is built afterwards.
    if (ValidarCliente && !q->IsEmpty()) {
        std::string nome;
        if (ClienteBloqueado(q->FieldByName("Id").AsInteger(), nome))
            throw platform::Exception("O cliente " + nome +
                                      " \\r está com pendências com a empresa, verifique na conferência.");
    }
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

// Gathers in one row what is known about the holder of a CPF: contacts, city, latest situation and
// the elderly, youth and student benefits. The CPF is compared as sent. PessoaFisica is joined
// with LEFT JOIN, but the WHERE clause on its CPF still leaves out anyone without that record.
// LIMIT 1 keeps a single row when the joins yield several, and no ORDER BY fixes which.
Variant TSMPessoa::NumDocSetText(const std::string& NumDoc) {
    // Jovem_EmiteGratuito and EstudanteParcial_Emite say only that a record exists, even an
    // expired one, so they must be read together with their Vencido columns. A benefit due on the
    // 10th is still "NÃO" in Vencido on the 10th and turns "SIM" on the 11th. Without a record the
    // due date is NULL, the comparison is not true and Vencido is "NÃO" as well, so that value
    // alone does not prove a valid benefit. The situation subqueries take the row with the highest
    // Id as the latest.
    return Pacote(ContextoDe(*this), std::string(
                      "SELECT   Pessoa.Id,   Pessoa.Nome,   Pessoa.Telefone1 AS Telefone,   Pessoa.Telefone3 AS "
                      "Celular,   Pessoa.EmailWeb AS Email,   PessoaFisica.Sexo,   PessoaFisica.DataNascimento,   "
                      "PessoaFisica.RG,   PessoaEndereco.Localidade_Id,   Localidade.Nome AS Localidade_Descricao,   "
                      "(SELECT PessoaSituacao.Situacao FROM PessoaSituacao WHERE PessoaSituacao.Pessoa_Id = Pessoa.Id "
                      "ORDER BY PessoaSituacao.Id DESC LIMIT 1) AS Situacao,   PessoaIdoso.Renda,   "
                      "IF(PessoaIdoso.EmiteGratuito = 1, \"SIM\", \"NÃO\") AS EmiteGratuito,   (SELECT COUNT(*) FROM "
                      "PessoaPassageiro WHERE PessoaPassageiro.Pessoa_Id = Pessoa.Id) AS QtdDependente,   "
                      "IF(PessoaJovem.Id IS NOT NULL, \"SIM\", \"NÃO\") AS Jovem_EmiteGratuito,   "
                      "IF(CURRENT_DATE > PessoaJovem.DataVencto, \"SIM\", \"NÃO\") AS Jovem_Vencido,   "
                      "IF(PessoaEstudante.Id IS NOT NULL, \"SIM\", \"NÃO\") AS EstudanteParcial_Emite,   "
                      "IF(CURRENT_DATE > PessoaEstudante.DataVencto, \"SIM\", \"NÃO\") AS EstudanteParcial_Vencido,   "
                      "PessoaIdoso.Vencimento,   PessoaIdoso.Tipo AS TipoIdoso,   (SELECT PessoaIdosoSituacao.Situacao "
                      "FROM PessoaIdosoSituacao WHERE PessoaIdosoSituacao.PessoaIdoso_Id = PessoaIdoso.Id ORDER BY "
                      "PessoaIdosoSituacao.Id DESC LIMIT 1) AS SituacaoIdoso,   (SELECT PessoaJovemSituacao.Situacao "
                      "FROM PessoaJovemSituacao WHERE PessoaJovemSituacao.PessoaJovem_Id = PessoaJovem.Id ORDER BY "
                      "PessoaJovemSituacao.Id DESC LIMIT 1) AS SituacaoJovem FROM Pessoa LEFT JOIN PessoaFisica ON "
                      "PessoaFisica.Pessoa_Id = Pessoa.Id LEFT JOIN PessoaIdoso ON PessoaIdoso.Pessoa_Id = Pessoa.Id "
                      "LEFT JOIN PessoaJovem ON PessoaJovem.Pessoa_Id = Pessoa.Id LEFT JOIN PessoaEstudante ON "
                      "PessoaEstudante.Pessoa_Id = Pessoa.Id") +
                      kResidencia + "WHERE PessoaFisica.CPF = :NumDoc LIMIT 1",
                  "NumDoc", NumDoc);
}

// Lists the holder of a CPF together with the dependants, so that one can be picked as passenger.
// Id is the holder's in every row and Passageiro_Id tells them apart: a holder with Id 7 and two
// dependants gives three rows with Id 7, the holder's with Passageiro_Id 0 and the others with
// their own PessoaPassageiro ids. A dependant's row carries its own name, document, phone, birth
// date and sex, but the holder's mobile, e-mail and city.
Variant TSMPessoa::PessoaDependente(const std::string& NumDoc) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // UNION pairs the columns of the two halves by position and takes the names from the first
    // half, so a column added to one half must be added to the other at the same place. It also
    // drops identical rows. There is no ORDER BY, so callers should find the holder by
    // Passageiro_Id 0 and not by position.
    q->SetSQL(std::string(
                  "SELECT   Pessoa.Id AS Id,   Pessoa.Nome,   \"Titular\" AS Tipo,   PessoaFisica.RG,   "
                  "Pessoa.Telefone1 AS Telefone,   Pessoa.Telefone3 AS Celular,   Pessoa.EmailWeb AS Email,   "
                  "PessoaFisica.DataNascimento,   PessoaFisica.Sexo,   PessoaEndereco.Localidade_Id,   Localidade.Nome "
                  "AS Localidade_Descricao,   0 AS Passageiro_Id FROM Pessoa JOIN PessoaFisica ON "
                  "PessoaFisica.Pessoa_Id = Pessoa.Id") +
              kResidencia +
              "WHERE PessoaFisica.CPF = :NumDoc1 "
              "UNION "
              "SELECT   Pessoa.Id AS Id,   PessoaPassageiro.Nome,   PessoaPassageiro.GrauRelacionamento AS Tipo,   "
              "PessoaPassageiro.DocumentoNumero AS RG,   PessoaPassageiro.Telefone,   Pessoa.Telefone3 AS Celular,   "
              "Pessoa.EmailWeb AS Email,   PessoaPassageiro.DataNascimento,   PessoaPassageiro.Sexo,   "
              "PessoaEndereco.Localidade_Id,   Localidade.Nome AS Localidade_Descricao,   PessoaPassageiro.Id AS "
              "Passageiro_Id FROM Pessoa JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id JOIN "
              "PessoaPassageiro ON PessoaPassageiro.Pessoa_Id = Pessoa.Id" +
              kResidencia + "WHERE PessoaFisica.CPF = :NumDoc2");
    // Each half of the UNION has its own placeholder, and both must receive the same document;
    // otherwise the holder and the dependants would come from different people.
    q->ParamByName("NumDoc1").SetAsString(NumDoc);
    q->ParamByName("NumDoc2").SetAsString(NumDoc);
    q->Open();
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

// Reads the basic passenger data by person id. The join to PessoaFisica is an inner one, so a
// person registered only as a company gives an empty packet, as an unknown id does.
Variant TSMPessoa::DadosPassageiro(int32_t Id) {
    return Pacote(ContextoDe(*this), 
        "SELECT Pessoa.Id, Pessoa.Nome, Pessoa.Telefone1, PessoaFisica.CPF, PessoaFisica.RG FROM Pessoa JOIN "
        "PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id WHERE Pessoa.Id = :Id",
        "Id", Id);
}

// Lists the dependants of one holder; the parameter is the holder's person id, while the Id column
// returned is that of the PessoaPassageiro row. Brasileiro reads "Sim" only for 1, so a NULL flag
// shows as "Não".
Variant TSMPessoa::ConsultaPassageiro(int32_t pPessoa_Id) {
    return Pacote(ContextoDe(*this), 
        "SELECT   Passageiro.Id,   Passageiro.Pessoa_Id,   Passageiro.Nome,   Passageiro.DocumentoTipo,   "
        "Passageiro.DocumentoNumero,   Passageiro.CPF,   Passageiro.Telefone,   Passageiro.Sexo,   "
        "Passageiro.GrauRelacionamento,   IF(Passageiro.Brasileiro = 1, \"Sim\", \"Não\") AS Brasileiro,   "
        "Passageiro.DataNascimento FROM PessoaPassageiro As Passageiro WHERE Passageiro.Pessoa_Id = :Pessoa_Id",
        "Pessoa_Id", pPessoa_Id);
}

// Shows the history of a person's situations in two steps: the document is resolved to a person
// id, then the history is read by that id. The input may come with or without its mask, since it
// is cut down to digits and formatted again here.
Variant TSMPessoa::ConsultaPessoaSituacao(const std::string& NumDoc) {
    const std::string digitos = DigitsOnly(NumDoc);
    int32_t pessoa = 0;
    bool achou = false;
    {
        // The same digits are formatted both as CPF and as CNPJ and searched in both tables at
        // once, so no length test is needed to choose between them. UNION merges equal ids, and
        // only the first row is used.
        auto q = ContextoDe(*this).CriarADQueryLeitura();
        q->SetSQL(
            "SELECT Pessoa_Id   FROM PessoaFisica   WHERE PessoaFisica.CPF = :CPF UNION SELECT Pessoa_Id   FROM "
            "PessoaJuridica   WHERE PessoaJuridica.CNPJ = :CNPJ");
        q->ParamByName("CPF").SetAsString(FormatCPF(digitos));
        q->ParamByName("CNPJ").SetAsString(FormatCNPJ(digitos));
        q->Open();
        // achou is kept apart from pessoa so that the id 0 is not mistaken for a person found.
        if (!q->IsEmpty() && !q->Fields(0).IsNull()) {
            achou = true;
            pessoa = q->Fields(0).AsInteger();
        }
    }
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // The inner join to the users leaves out an entry whose user is no longer there. Descending Id
    // puts the latest entry first.
    q->SetSQL(
        "SELECT   Usuarios.Nome AS Usuario,   PessoaSituacao.DataSituacao AS DataOperacao,   "
        "PessoaSituacao.HoraSituacao AS HoraOperacao,   PessoaSituacao.Obs AS Operacao FROM   PessoaSituacao   JOIN "
        "Vrk.Usuarios ON Usuarios.IdUser = PessoaSituacao.Usuario_Id WHERE  Pessoa_Id = :Pessoa_Id ORDER BY   "
        "PessoaSituacao.Id DESC ");
    // No person: NULL, which no row equals (an empty text would read as person 0).
    if (achou) q->ParamByName("Pessoa_Id").SetAsInteger(pessoa);
    else q->ParamByName("Pessoa_Id").Clear(platform::FieldType::Integer);
    q->Open();
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

// Lists the situations of a person's elderly benefit, newest first. The history hangs on the
// PessoaIdoso record and not on the person, hence the join through it. The final true asks for the
// write connection, so that a situation saved just before shows up in the list.
Variant TSMPessoa::CarregarPessoaIdosoSituacao(int32_t pPessoa_Id) {
    return Pacote(ContextoDe(*this), 
        "SELECT    PessoaIdosoSituacao.Situacao,   Usuarios.Nome As Usuario,   PessoaIdosoSituacao.DataHoraRegistro,   "
        "PessoaIdosoSituacao.Obs FROM PessoaIdosoSituacao JOIN PessoaIdoso ON PessoaIdoso.Id = "
        "PessoaIdosoSituacao.PessoaIdoso_Id JOIN Usuarios ON Usuarios.IdUser = PessoaIdosoSituacao.Usuario_Id WHERE "
        "PessoaIdoso.Pessoa_Id = :Pessoa_Id ORDER BY PessoaIdosoSituacao.Id DESC ",
        "Pessoa_Id", pPessoa_Id, true);
}

// Follows the same pattern as the elderly history, through PessoaJovem and again on the write
// connection. Someone without a youth record gets an empty packet.
Variant TSMPessoa::CarregarPessoaJovemSituacao(int32_t pPessoa_Id) {
    return Pacote(ContextoDe(*this), 
        "SELECT    PessoaJovemSituacao.Situacao,   Usuarios.Nome As Usuario,   PessoaJovemSituacao.DataHoraRegistro,   "
        "PessoaJovemSituacao.Obs FROM PessoaJovemSituacao JOIN PessoaJovem ON PessoaJovem.Id = "
        "PessoaJovemSituacao.PessoaJovem_Id JOIN Usuarios ON Usuarios.IdUser = PessoaJovemSituacao.Usuario_Id WHERE "
        "PessoaJovem.Pessoa_Id = :Pessoa_Id ORDER BY PessoaJovemSituacao.Id DESC ",
        "Pessoa_Id", pPessoa_Id, true);
}

// Name, documents, phone and the student card answer every agency (the counter fills a
// student's ticket with them); birth date and address only those who may read them, for
// every holder of the CPF.
Variant TSMPessoa::CarregarDadosEstudanteDlg(const std::string& pCPF, const std::string& pTipo) {
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    // The reading right is settled once for the document, on the query's own connection and before
    // the SQL runs, and the result goes into the statement as a number. A refusal raises nothing
    // here; it only empties columns.
    const bool livre = PodeLerDadosRestritosDoDocumento(*q->GetConnection(), true, pCPF);
    // Livre works in two places. In the IF it turns the birth date into NULL. In the ON clause of
    // the address join a 0 makes the join match nothing, so the address columns are NULL and so
    // are both CEP look-ups, which depend on the address ids. The person's row survives because
    // the test is not in WHERE. A new restricted column needs one of these two guards.
    q->SetSQL(
        "SELECT   Pessoa.Id AS Pessoa_Id,   PessoaFisica.CPF AS CPF,   PessoaFisica.RG,   PessoaFisica.Sexo,   "
        "Pessoa.Nome,   Pessoa.NomeUsual,   Pessoa.Telefone1 AS Telefone,   Pessoa.Tipo,   "
        "IF(:Livre, PessoaFisica.DataNascimento, NULL) AS DataNascimento,   PessoaEstudante.CIENumero,   PessoaEstudante.DataEmissao,   "
        "PessoaEstudante.DataVencto,   LocalidadeCEP.CEP AS Localidade_CEP,   LocalidadeLogradouro.CEP AS "
        "Logradouro_CEP,   PessoaEndereco.Localidade_Id,   PessoaEndereco.LocalidadeBairro_Id,   "
        "PessoaEndereco.LocalidadeLogradouro_Id,   PessoaEndereco.Numero,   PessoaEndereco.Logradouro,   "
        "PessoaEndereco.Bairro,   PessoaEndereco.CEP,   PessoaEndereco.Complemento,   PessoaEndereco.CaixaPostal,   "
        "PessoaEndereco.CaixaPostalComunitaria_Id,   PessoaEndereco.GrandeUsuarioCEP_Id,   "
        "PessoaEndereco.UnidadeOperacionalCEP_Id,   PessoaEstudante.EntidadeEstudantil_Id,   EntidadeEstudantil.Nome "
        "AS EntidadeEstudantil_Nome,   EntidadeEstudantil.NomeUsual AS EntidadeEstudantil_NomeUsual FROM Pessoa JOIN "
        "PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id LEFT JOIN PessoaEstudante ON PessoaEstudante.Pessoa_Id = "
        "Pessoa.Id LEFT JOIN EntidadeEstudantil ON EntidadeEstudantil.Id = PessoaEstudante.EntidadeEstudantil_Id "
        "LEFT JOIN PessoaEndereco ON PessoaEndereco.Pessoa_Id = Pessoa.Id AND PessoaEndereco.Tipo = :TipoEndereco "
        "AND :Livre "
        "LEFT JOIN LocalidadeCEP ON LocalidadeCEP.Id = PessoaEndereco.LocalidadeCEP_Id LEFT JOIN "
        "LocalidadeLogradouro ON LocalidadeLogradouro.Id = PessoaEndereco.LocalidadeLogradouro_Id WHERE "
        "PessoaFisica.CPF = :CPF_CNPJ ");
    // Chooses which kind of address is joined. If the person has none of that kind, the address
    // columns are NULL and the rest of the row is still returned.
    q->ParamByName("TipoEndereco").SetAsString(pTipo);
    q->ParamByName("CPF_CNPJ").SetAsString(pCPF);
    // This one value serves both uses of Livre in the statement, so the birth date and the address
    // are shown or withheld together.
    q->ParamByName("Livre").SetAsInteger(livre ? 1 : 0);
    q->Open();
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

Variant TSMPessoa::CarregarContaReembolso(int32_t pPessoa_Id) {
    // Must stay ahead of the query: it raises for a reader without the right, and so no account
    // data is fetched.
    pessoa::ExigirLeituraDadosRestritos(pPessoa_Id);
    // Returns every refund account linked to the person, with each stored text also turned into an
    // index. A key of type "Telefone" gives TipoChave 2, and an account type "Conta corrente"
    // gives TipoConta 1. An unknown or NULL text falls to 0, the same index as "CPF" or "Conta
    // poupança", so only the Descricao columns tell these cases apart. For TipoReembolso, anything
    // but PIX gives 1. The write connection lets an account just saved be seen.
    return Pacote(ContextoDe(*this), 
        "SELECT    ContaReembolso.Id AS ContaReembolso_Id,   ContaReembolso.TipoReembolso AS "
        "TipoReembolso_Descricao,   IF(ContaReembolso.TipoReembolso = \"PIX\", 0, 1) AS TipoReembolso,   CASE "
        "ContaReembolso.TipoChave WHEN \"CPF\" THEN 0 WHEN \"CNPJ\" THEN 1 WHEN \"Telefone\" THEN 2 WHEN "
        "\"Aleatória\" THEN 3 WHEN \"E-Mail\" THEN 4 ELSE 0 END AS TipoChave,   ContaReembolso.TipoChave AS "
        "TipoChave_Descricao,   ContaReembolso.ChavePix,   ContaReembolso.Banco,   ContaReembolso.Agencia,   "
        "ContaReembolso.Conta,   CASE ContaReembolso.TipoConta WHEN \"Conta poupança\" THEN 0 WHEN \"Conta "
        "corrente\" THEN 1 WHEN \"Conta salário\" THEN 2 ELSE 0 END AS TipoConta,   ContaReembolso.TipoConta AS "
        "TipoConta_Descricao,   Pessoa.Nome AS Pessoa_Nome,   Pessoa.NomeUsual AS Pessoa_NomeUsual FROM "
        "ContaReembolso JOIN PessoaContaReembolso ON PessoaContaReembolso.ContaReembolso_Id = ContaReembolso.Id JOIN "
        "Pessoa ON Pessoa.Id = PessoaContaReembolso.Pessoa_Id WHERE Pessoa.Id = :Pessoa_Id",
        "Pessoa_Id", pPessoa_Id, true);
}

// Returns the person's latest preference row, the one with the highest Id, with its flags reduced
// to 0 or 1 and NULL read as 0. A person with no row gets an empty packet, which is not the same
// as having all four flags off; the caller has to decide what that means.
Variant TSMPessoa::CarregarPessoaEmailPreferencia(int32_t iPessoa_Id) {
    return Pacote(ContextoDe(*this), 
        "SELECT Id,   Pessoa_Id,   IF(EmailTransacional = 1, 1, 0) AS EmailTransacional,   IF(EmailNovidades = 1, "
        "1, 0) AS EmailNovidades,   IF(EmailCarrinhoAbandonado = 1, 1, 0) AS EmailCarrinhoAbandonado,   "
        "IF(EmailNPS = 1, 1,0) AS EmailNPS FROM PessoaEmailPreferencia   WHERE Pessoa_Id = :Pessoa_Id ORDER BY ID "
        "DESC LIMIT 1",
        "Pessoa_Id", iPessoa_Id);
}

Variant TSMPessoa::CarregarPessoaAntiFraude(int32_t pPessoa_Id) {
    // Birth date, full documents and address make up most of this answer, so the reader's right is
    // checked before anything is selected.
    pessoa::ExigirLeituraDadosRestritos(pPessoa_Id);
    // The left joins keep the person's row even when the address, or a link in the chain from city
    // to state, region and country, is absent. The address is joined without regard to its type
    // and LIMIT 1 keeps one row, so PessoaEndereco.Tipo in the result tells which kind of address
    // it carries.
    return Pacote(ContextoDe(*this), 
        "SELECT   Pessoa.Id,   Pessoa.Tipo,   Pessoa.Nome AS NomeTitular,   Pessoa.Telefone1 AS Telefone,   "
        "Pessoa.Telefone3 AS Celular,   PessoaFisica.DataNascimento,   PessoaFisica.CPF,   PessoaFisica.RG,   "
        "PessoaEndereco.Localidade_Id,   Localidade.Nome AS Localidade_Nome,   UF.Sigla AS UF_Sigla,   Pais.Nome AS "
        "Pais,   IF(Pessoa.AtivoWeb = 1, 1, 0) AS AtivoWeb,   PessoaEndereco.Bairro,   PessoaEndereco.Logradouro,   "
        "PessoaEndereco.Numero,   PessoaEndereco.CEP,   PessoaEndereco.Tipo,   Pessoa.eMailWeb AS Email FROM Pessoa "
        "LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id LEFT JOIN PessoaJuridica ON "
        "PessoaJuridica.Pessoa_Id = Pessoa.Id LEFT JOIN PessoaEndereco ON PessoaEndereco.Pessoa_Id = Pessoa.Id LEFT "
        "JOIN Localidade ON Localidade.Id = PessoaEndereco.Localidade_Id LEFT JOIN UF ON UF.Id = Localidade.Uf_Id "
        "LEFT JOIN PaisRegiao ON PaisRegiao.Id = UF.PaisRegiao_Id LEFT JOIN Pais ON Pais.Id = PaisRegiao.Pais_Id "
        "WHERE Pessoa.Id = :Pessoa_Id LIMIT 1",
        "Pessoa_Id", pPessoa_Id);
}

void TSMPessoa::CarregarDadosClienteLinkPagamento(int32_t iPessoa_Id, std::string& Nome, std::string& CPF_CNPJ,
                                                  std::string& Telefone, std::string& Email) {
    // The contacts go into a payment link of the operator's own sale to this customer.
    pessoa::ExigirClienteDoSeccionamento(ContextoDe(*this), iPessoa_Id);
    // The outputs are emptied after the check and before the query, so an unknown person yields
    // four empty texts and nothing left over from the caller. When the check raises, they are
    // still untouched.
    Nome.clear();
    CPF_CNPJ.clear();
    Telefone.clear();
    Email.clear();
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // The CPF is preferred, and the CNPJ is used only when the CPF is NULL, as it is for someone
    // with no PessoaFisica record. The phone is the first filled one of the three.
    q->SetSQL(
        "SELECT   Pessoa.Id, Pessoa.Nome, Pessoa.EmailWeb AS Email,     IF(Pessoa.Telefone1 <> \"\", "
        "Pessoa.Telefone1,     IF(Pessoa.Telefone2 <> \"\", Pessoa.Telefone2,     IF(Pessoa.Telefone3 <> \"\", "
        "Pessoa.Telefone3, \"\"))) AS Telefone,   IFNULL(PessoaFisica.CPF, PessoaJuridica.CNPJ) AS CPF_CNPJ FROM "
        "Pessoa  LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id  LEFT JOIN PessoaJuridica ON "
        "PessoaJuridica.Pessoa_Id = Pessoa.Id WHERE Pessoa.Id = :Id ");
    q->ParamByName("Id").SetAsInteger(iPessoa_Id);
    q->Open();
    if (q->IsEmpty()) return;
    Nome = q->FieldByName("Nome").AsString();
    CPF_CNPJ = q->FieldByName("CPF_CNPJ").AsString();
    Telefone = q->FieldByName("Telefone").AsString();
    Email = q->FieldByName("Email").AsString();
}

// Suggests a gender for a name from the PessoaNomeGenero table. When the name is listed under more
// than one gender, the row with the highest Cadastros wins: 40 against 3 returns the gender of the
// row with 40. The name is compared whole, not by its first word, and an unlisted one gives an
// empty text.
std::string TSMPessoa::CarregarGenero(const std::string& pNome) {
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL("SELECT Genero FROM PessoaNomeGenero WHERE Nome = :Nome ORDER BY Cadastros DESC LIMIT 1");
    q->ParamByName("Nome").SetAsString(pNome);
    q->Open();
    return q->IsEmpty() ? std::string() : q->Fields(0).AsString();
}

// Loads the weight of each customer field into the caller's structure. Only fields with a row in
// the table are written, so the others keep the value they came in with and the caller should
// initialise Peso first.
void TSMPessoa::CarregarPesoCampos(TCadastroClientePontuacaoPeso& Peso) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->Open("SELECT * FROM CadastroClientePontuacaoPeso");
    // Pairs a name as it appears in the Campo column with a pointer to the member that receives
    // its weight, which lets one loop fill the whole structure.
    struct Campo {
        const char* nome;
        int32_t TCadastroClientePontuacaoPeso::*campo;
    };
    // A new weight needs both a member in the structure and an entry here; without the entry its
    // row is read and ignored.
    static const Campo kCampos[] = {
        {"CPF", &TCadastroClientePontuacaoPeso::CPF},
        {"Nome", &TCadastroClientePontuacaoPeso::Nome},
        {"Celular", &TCadastroClientePontuacaoPeso::Celular},
        {"Telefone", &TCadastroClientePontuacaoPeso::Telefone},
        {"Documento", &TCadastroClientePontuacaoPeso::Documento},
        {"Email", &TCadastroClientePontuacaoPeso::Email},
        {"Cidade", &TCadastroClientePontuacaoPeso::Cidade},
        {"DataNascimento", &TCadastroClientePontuacaoPeso::DataNascimento},
        {"Sexo", &TCadastroClientePontuacaoPeso::Sexo},
    };
    // A row with Campo "Email" and Peso 10 sets Peso.Email to 10. The names are compared exactly,
    // case included, and a name not in the list is skipped without error. If a name occurs in two
    // rows, the later one read prevails.
    for (q->First(); !q->Eof(); q->Next()) {
        const std::string campo = q->FieldByName("Campo").AsString();
        for (const auto& c : kCampos)
            if (campo == c.nome) Peso.*c.campo = q->FieldByName("Peso").AsInteger();
    }
}

bool TSMPessoa::VerificaPreferenciaEmail(int32_t pPessoa_Id, const std::string& pTipoEmail) {
    // The column is the caller's choice: only the table's four flags are columns to ask.
    static const char* const kColunas[] = {"EmailTransacional", "EmailNovidades", "EmailCarrinhoAbandonado",
                                           "EmailNPS"};
    // Stays null until a listed column matches, which is how an unlisted type is told apart and
    // refused below.
    const char* coluna = nullptr;
    // The comparison ignores case, and coluna then points to the spelling in the list and not to
    // the caller's text: "emailnps" ends up as EmailNPS.
    for (const char* c : kColunas)
        if (platform::SameText(pTipoEmail, c)) coluna = c;
    if (!coluna) throw platform::Exception("Tipo de e-mail inválido: " + pTipoEmail);
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // A column name cannot be bound as a parameter, so it is joined into the SQL text. That is
    // acceptable only because coluna comes from the fixed list; pTipoEmail itself must not be put
    // here.
    q->SetSQL(std::string("SELECT PessoaEmailPreferencia.") + coluna +
              " FROM PessoaEmailPreferencia WHERE PessoaEmailPreferencia.Pessoa_Id = :pPessoa_Id");
    q->ParamByName("pPessoa_Id").SetAsInteger(pPessoa_Id);
    q->Open();
    // A person without a preference row is answered false, the same as one whose flag is off.
    return !q->IsEmpty() && q->Fields(0).AsInteger() != 0;
}

bool TSMPessoa::VerificarClienteListaBranca(int32_t pCliente_Id) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // The flag stands in the WHERE clause, so a row comes back only when it is set. A flag of 0 or
    // NULL and an unknown id all end in false, and the value selected is never read.
    q->SetSQL("SELECT Pessoa.IgnorarAntifraude FROM Pessoa WHERE IgnorarAntifraude   AND Pessoa.Id = :Cliente_Id");
    q->ParamByName("Cliente_Id").SetAsInteger(pCliente_Id);
    q->Open();
    return !q->IsEmpty();
}

bool TSMPessoa::VerificaEnderecoResidencial(int32_t pCliente_Id) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // Each comparison with an empty text rejects NULL as well, since NULL compared with anything
    // is not true. A row therefore comes back only when city, CEP, street and district are all
    // filled in the same residential address. With just the CEP missing no row is returned and the
    // method answers true; one complete address among several is enough for false.
    q->SetSQL(
        "SELECT    PessoaEndereco.Localidade_Id,    PessoaEndereco.CEP,    PessoaEndereco.Logradouro,    "
        "PessoaEndereco.Bairro FROM PessoaEndereco  WHERE PessoaEndereco.Pessoa_Id = :Cliente_Id    AND "
        "PessoaEndereco.Tipo = \"Residencial\"    AND PessoaEndereco.Localidade_Id <> \"\"    AND PessoaEndereco.CEP "
        "<> \"\"    AND PessoaEndereco.Logradouro <> \"\"    AND PessoaEndereco.Bairro <> \"\" ");
    q->ParamByName("Cliente_Id").SetAsInteger(pCliente_Id);
    q->Open();
    // True when the customer still lacks a complete residential address.
    return q->IsEmpty();
}

// Applies the same debt rule as CPF_CNPJ_SetText, but by id and without a switch to turn it off.
// It has no result: returning normally means that no block was found, which includes an unknown
// id, and a block is reported by the exception with the customer's name.
void TSMPessoa::VerificarNegativacaoCliente(int32_t Cliente_Id) {
    std::string nome;
    if (ClienteBloqueado(Cliente_Id, nome))
        throw platform::Exception("Cliente " + nome +
                                  " \\r está com pendências com a empresa, verifique no departamento de conferencia.");
}
