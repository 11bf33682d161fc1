// uEventoLinha: the reference module's transport look-ups (see uEventoLinha.h): the company
// and prefix of a line, vehicle categories and vehicles, products with their printed
// forms, schedules, the seat map of a trip, the promotional ticket types of the sales
// menu, trip-reason types, and a ticket's rebooking and substitution values.
#include <string>

#include "base/KaDialogs.h"
#include "base/KaUtils.h"
#include "host/uPrincipal.h"
#include "platform/core/Text.h"
#include "pricing/uEventoLinha.h"
#include "pricing/uEventoSeccionamento.h"
#include "pricing/uSMEventoComum.h"
#include "host/uDadosReferencia.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

using platform::Variant;
using namespace evento;

namespace {

// Shared tail of the two line-to-company look-ups; the caller puts its SELECT list in front, which
// may name only columns of Linha, Pessoa and PessoaEmpresa. The inner joins drop a line whose
// person has no PessoaEmpresa row. A person with several such rows yields several, and the ORDER
// BY keeps which one comes first the same from call to call.
constexpr const char* kJoinEmpresaLinha =
    " FROM Linha JOIN Pessoa ON Pessoa.Id = Linha.Pessoa_Id"
    " JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Pessoa.Id"
    " WHERE Linha.Codigo = :Linha_Codigo ORDER BY Linha.Id, PessoaEmpresa.Id";

// The select text becomes part of the statement, so pass literals only; the line code travels as a
// bound parameter. No trailing space is needed in select because the shared tail begins with one.
std::string TextoDeLinha(platform::Connection& c, const char* select, const std::string& Linha_Codigo) {
    auto q = Consulta(c, std::string(select) + kJoinEmpresaLinha);
    q->ParamByName("Linha_Codigo").SetAsString(Linha_Codigo);
    return Texto(*q);
}

// The trip-reason type of a statement (first row): its id or its description.
constexpr const char* kSqlMotivoPadrao = "SELECT Id, Codigo, Descricao FROM ViagemMotivoTipo ORDER BY ID ASC LIMIT 1";
// The wildcards on both sides match the word anywhere in the description, and the lowest id wins
// when several descriptions contain it.
constexpr const char* kSqlMotivoAcompanhante =
    "SELECT Id, Codigo, Descricao FROM ViagemMotivoTipo WHERE Descricao LIKE \"%Acompanhante%\" ORDER BY ID ASC LIMIT 1";

// An empty result becomes 0, which callers have to read as "no such type" and not as an id to
// store.
int32_t IdDoMotivo(platform::Connection& c, const char* sql) {
    auto q = Consulta(c, sql);
    q->SetReferencia({"ViagemMotivoTipo"});
    q->Open();
    return q->IsEmpty() ? 0 : q->FieldByName("Id").AsInteger();
}

// Twin of IdDoMotivo: given the same statement, both read the same first row, so the id and the
// description belong together. Empty text stands for no row.
std::string DescricaoDoMotivo(platform::Connection& c, const char* sql) {
    auto q = Consulta(c, sql);
    q->SetReferencia({"ViagemMotivoTipo"});
    q->Open();
    return q->IsEmpty() ? std::string() : q->FieldByName("Descricao").AsString();
}

}  // namespace

// ---- Lines and companies ----

std::string TEventoLinha::CodigoEmpresaLInha(const std::string& Linha_Codigo) {
    return TextoDeLinha(*Leitura(), "SELECT PessoaEmpresa.Codigo", Linha_Codigo);
}

// Uses the same join and order as CodigoEmpresaLInha, so the first rows of both statements belong
// to the same company.
std::string TEventoLinha::EmpresaLinha(const std::string& Linha_Codigo) {
    return TextoDeLinha(*Leitura(), "SELECT Pessoa.NomeUsual", Linha_Codigo);
}

std::string TEventoLinha::LinhaSetText(const std::string& Linha_Codigo) {
    // The left joins keep a line whose origin or destination is missing, but in MySQL CONCAT with
    // a NULL argument is NULL. Stops "A" and "B" give "A x B"; with no destination the whole
    // description is NULL, not "A x ".
    auto q = QueryLeitura(
        "SELECT CONCAT(Origem.Nome, ' x ', Destino.Nome)  AS Linha_Descricao FROM Linha"
        " LEFT JOIN Seccionamento AS Origem ON Origem.Id = Linha.SeccionamentoOrigem_Id"
        " LEFT JOIN Seccionamento AS Destino ON Destino.Id = Linha.SeccionamentoDestino_Id"
        " WHERE Linha.Codigo = :Linha_Codigo ORDER BY Linha.Id");
    q->ParamByName("Linha_Codigo").SetAsString(Linha_Codigo);
    return Texto(*q);
}

std::string TEventoLinha::PrefixoLinha(const std::string& Linha_Codigo, const std::string& Categoria_Codigo) {
    // IFNULL falls back to Prefixo only when PrefixoANTT is NULL; a stored empty text is answered
    // as it is. The category is reached through the granting-authority row of the prefix, so a
    // prefix without that row is not found.
    auto q = QueryLeitura(
        "SELECT IFNULL(PrefixoLinha.PrefixoANTT, PrefixoLinha.Prefixo) AS Prefixo FROM Linha"
        "   JOIN PrefixoLinha ON PrefixoLinha.Linha_Id = Linha.Id"
        "   JOIN VeiculoPoderConcedente ON VeiculoPoderConcedente.Id = PrefixoLinha.VeiculoPoderConcedente_Id"
        "   JOIN TipoVeiculo ON TipoVeiculo.Id = VeiculoPoderConcedente.TipoVeiculo_Id"
        " WHERE Linha.Codigo = :Linha_Codigo AND  TipoVeiculo.CategoriaSAT = :Categoria ORDER BY PrefixoLinha.Id");
    q->ParamByName("Linha_Codigo").SetAsString(Linha_Codigo);
    // The category is compared exactly as received, without the zero padding CategoriaSetText
    // applies, so the caller supplies it in its stored form.
    q->ParamByName("Categoria").SetAsString(Categoria_Codigo);
    return Texto(*q);
}

// An unknown code is reported through the outputs, not by an error: Id 0 and both names empty.
// Codigo is read after the names are cleared, so it must not refer to the same string as Nome or
// NomeUsual, or the search would run with an empty code.
void TEventoLinha::EmpresaSetText(const std::string& Codigo, int32_t& Id, std::string& Nome, std::string& NomeUsual) {
    Id = 0;
    Nome.clear();
    NomeUsual.clear();
    auto q = QueryLeitura(
        "SELECT Pessoa.Id, Pessoa.Nome, Pessoa.NomeUsual FROM Pessoa"
        " JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Pessoa.Id"
        " WHERE (Pessoa.eEmpresa OR Pessoa.eAgencia) AND PessoaEmpresa.Codigo = :Codigo ORDER BY Pessoa.Id");
    q->ParamByName("Codigo").SetAsString(Codigo);
    q->Open();
    if (q->IsEmpty()) return;
    // The fields are read by position, so this order must follow the SELECT list: id, name, usual
    // name.
    Id = q->Fields(0).AsInteger();
    Nome = q->Fields(1).AsString();
    NomeUsual = q->Fields(2).AsString();
}

std::string TEventoLinha::CNPJPessoaEmpresa(const std::string& Codigo) {
    // Runs on the write connection, unlike the look-ups above, so it sees what the caller's open
    // transaction has already changed there. The tables meet on Pessoa_Id directly, without
    // passing through Pessoa.
    auto q = QueryGravacao(
        "SELECT PessoaJuridica.CNPJ FROM PessoaJuridica"
        "   JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = PessoaJuridica.Pessoa_Id"
        "   WHERE PessoaEmpresa.codigo = :Codigo ORDER BY PessoaJuridica.Id");
    q->ParamByName("Codigo").SetAsString(Codigo);
    return Texto(*q);
}

// ---- Vehicle categories and vehicles ----

std::string TEventoLinha::CategoriaSATConvencional() {
    // An aggregate without GROUP BY answers one row even when no type matches, and its value is
    // then NULL. Two conventional types "01" and "02" give a comma-separated list, but no order is
    // asked for, so either may come first; a category held by two types appears twice.
    auto q = QueryLeitura(
        "SELECT GROUP_CONCAT(TipoVeiculo.CategoriaSAT) AS CategoriaConvencional FROM TipoVeiculo"
        " WHERE TipoVeiculo.Convencional = 1;");
    return Texto(*q);
}

std::string TEventoLinha::CategoriaSAT_Lista(int32_t MapaPoltrona_Id) {
    // The rule that derives the categories from a seat map lives in the database function, so a
    // change to it is made there and not here.
    auto q = QueryLeitura("SELECT Func_ViagemMapaPoltrona_Categoria(:MapaPoltrona_Id) AS CategoriaSAT_Lista");
    q->ParamByName("MapaPoltrona_Id").SetAsInteger(MapaPoltrona_Id);
    return Texto(*q);
}

std::string TEventoLinha::CategoriaSetText(const std::string& Text) {
    // Trimming comes before padding so that blanks do not count towards the two characters: " 5 "
    // becomes "5" and then "05". Blank input becomes "00" and is still looked up.
    const std::string codigo = PadLeft(TrimStr(Text), 2, U'0');
    auto q = QueryLeitura("SELECT Descricao_Reduzida FROM TipoVeiculo WHERE CategoriaSAT = :Categoria ORDER BY Id");
    q->ParamByName("Categoria").SetAsString(codigo);
    return Texto(*q);
}

Variant TEventoLinha::TipoVeiculoSetText(int32_t TipoVeiculo_Id) {
    auto q = QueryLeitura("SELECT Descricao_Empresa, CategoriaSAT FROM TipoVeiculo WHERE Id = :Id");
    q->ParamByName("Id").SetAsInteger(TipoVeiculo_Id);
    // The text look-ups here pass no message for a missing row; this one supplies a text with the
    // id in it, so the user can tell which vehicle type was asked for.
    return PacoteOuErro(*q, "Tipo de veículo não cadastrado ou indisponível: " + std::to_string(TipoVeiculo_Id));
}

std::string TEventoLinha::TipoVeiculo_DescricaoReduzida(const std::string& CategoriaSAT) {
    // An empty category is answered without touching the database. Any other is compared unpadded:
    // "5" stays "5" here, where CategoriaSetText would search for "05".
    if (CategoriaSAT.empty()) return {};
    auto q = QueryLeitura(" SELECT Descricao_Reduzida FROM TipoVeiculo  WHERE CategoriaSAT = :Categoria ORDER BY Id");
    q->ParamByName("Categoria").SetAsString(CategoriaSAT);
    return Texto(*q);
}

int32_t TEventoLinha::TipoVeiculo_Id(const std::string& CategoriaSAT) {
    // 0 stands for "no category given". When several vehicle types share a category, the ORDER BY
    // below puts the lowest id first.
    if (CategoriaSAT.empty()) return 0;
    auto q = QueryLeitura("SELECT Id FROM TipoVeiculo WHERE CategoriaSAT = :Categoria ORDER BY Id");
    q->SetReferencia({"TipoVeiculo"});
    q->ParamByName("Categoria").SetAsString(CategoriaSAT);
    return Inteiro(*q);
}

std::string TEventoLinha::VeiculoPlaca(const std::string& VeiculoCodigo) {
    auto q = QueryLeitura("SELECT Placa FROM Veiculo WHERE Codigo = :Codigo ORDER BY Id");
    q->ParamByName("Codigo").SetAsString(VeiculoCodigo);
    return Texto(*q);
}

// ---- Products ----

std::string TEventoLinha::ProdutoDescricaoSetText(const std::string& pCodigo) {
    auto q = QueryLeitura("SELECT Descricao FROM Produto WHERE Codigo = :Codigo ORDER BY Id");
    q->ParamByName("Codigo").SetAsString(pCodigo);
    return Texto(*q);
}

Variant TEventoLinha::ProdutoSetText(const std::string& Codigo) {
    // One row comes back for each combination of printed form and company code: a product with two
    // forms whose company has two codes gives four rows. A product lacking a form, a package or a
    // company code gives none; Embalagem contributes no column and acts only as that condition.
    // There is no ORDER BY, so callers must not rely on the row order.
    auto q = QueryLeitura(
        "SELECT Produto.Id, Produto.Descricao, PessoaEmpresa.Codigo AS Empresa_Codigo,"
        " ModeloImpresso.Codigo AS Modelo_Codigo, SerieImpresso.Codigo AS Serie_Codigo,"
        " ProdutoImpresso.Tipo AS ProdutoImpresso_Tipo FROM Produto"
        " JOIN Embalagem ON Embalagem.Id = Produto.Embalagem_Id"
        " JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id"
        " JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa"
        " JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_id"
        " JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_id"
        " WHERE Produto.Codigo = :Codigo");
    q->ParamByName("Codigo").SetAsString(Codigo);
    return Pacote(*q);
}

// ---- Schedules, trips and ticket types ----

Variant TEventoLinha::Horario(const std::string& Filtro) {
    // Each pair ties a table to the alias it has in the statement below. Seccionamento is listed
    // three times because it is joined as origin, destination and reference stop. Renaming an
    // alias or adding a table to the FROM means changing this list as well.
    const platform::SqlFilterResult filtro =
        ValidarFiltro(*Leitura(), Filtro, {{"Horario", "Horario"}, {"Linha", "Linha"}, {"Seccionamento", "Origem"},
                               {"Seccionamento", "Destino"}, {"TipoVeiculo", "TipoVeiculo"},
                               {"MapaPoltrona", "MapaPoltrona"}, {"Seccionamento", "SeccRef"}});
    // All joins are inner, so a schedule without a seat map, vehicle type or reference stop is
    // left out. The seats are counted in a subquery because joining MapaPoltronaItem would repeat
    // the schedule once per seat.
    std::string sql =
        "SELECT Horario.Id, Linha.Id AS Linha_Id, Linha.Codigo AS Linha_Codigo,"
        " CONCAT(Origem.Nome, ' x ', Destino.Nome) AS Linha_Descricao, Horario.HoraSaida, Horario.Sentido,"
        " Func_HorarioDescricao(Horario.Id) AS Descricao, TipoVeiculo.Id AS TipoVeiculo_Id,"
        " TipoVeiculo.Descricao_Empresa AS TipoVeiculo_Descricao, TipoVeiculo.CategoriaSAT AS TipoVeiculo_CategoriaSAT,"
        " Horario.Intermediario, MapaPoltrona.Id AS MapaPoltrona_Id, MapaPoltrona.Descricao AS MapaPoltrona_Descricao,"
        " (SELECT COUNT(*) FROM MapaPoltronaItem WHERE MapaPoltronaItem.MapaPoltrona_Id = MapaPoltrona.Id)"
        " AS MapaPoltrona_Poltronas,"
        " SeccRef.Id AS SeccRef_Id, SeccRef.Codigo AS SeccRef_Codigo, SeccRef.Nome AS SeccRef_Nome"
        " FROM Horario"
        " JOIN Linha ON Linha.Id = Horario.Linha_Id"
        " JOIN Seccionamento Origem ON Origem.Id = Linha.SeccionamentoOrigem_Id"
        " JOIN Seccionamento Destino ON Destino.Id = Linha.SeccionamentoDestino_Id"
        " JOIN TipoVeiculo ON TipoVeiculo.Id = Horario.TipoVeiculo_Id"
        " JOIN MapaPoltrona ON MapaPoltrona.Id = Horario.MapaPoltrona_Id"
        " JOIN Seccionamento SeccRef ON SeccRef.Id = Horario.Seccionamento_Id_Referencia"
        " WHERE Horario.Confirmado ";
    // The fragment narrows the confirmed schedules and cannot replace that condition; with an
    // empty one, all confirmed schedules are listed. The closing space keeps it apart from ORDER
    // BY.
    if (!filtro.Sql.empty()) sql += " AND " + filtro.Sql + " ";
    // The id breaks ties, so schedules leaving at the same time keep a stable order.
    sql += "ORDER BY Horario.HoraSaida, Horario.Id";
    auto q = QueryLeitura(sql);
    // The fragment carries parameters instead of values, so they have to be bound on this same
    // query before Pacote reads it.
    filtro.Bind(*q);
    return Pacote(*q);
}

int32_t TEventoLinha::MapaPoltronaId_Viagem(int32_t iViagem_Id) {
    // Reads the seat map recorded on the trip itself, which is a separate column from the one on
    // its schedule that Horario lists.
    auto q = QueryLeitura("SELECT MapaPoltrona_Id FROM Viagem WHERE Id = :Id");
    q->ParamByName("Id").SetAsInteger(iViagem_Id);
    return Inteiro(*q);
}

bool TEventoLinha::VerificarVendaMultiplasTarifas(int32_t Horario_Id) {
    // Any non-zero flag is reduced to 1, so a stored 5 answers true just as 1 does, and 0 answers
    // false. An id with no schedule answers false too, through the IsEmpty test below.
    auto q = QueryLeitura(
        "SELECT IF(VendaMultiplasTarifas = 0, 0, 1) AS VendaMultiplasTarifas FROM Horario WHERE Id = :Horario_Id");
    q->ParamByName("Horario_Id").SetAsInteger(Horario_Id);
    q->Open();
    // A NULL flag compares as unknown and so selects 1.
    return !q->IsEmpty() && (q->Fields(0).IsNull() || q->Fields(0).AsInteger() == 1);
}

Variant TEventoLinha::CarregarAcaoDeVendaNoMenu(const std::string& pAgencia_Codigo) {
    // The age limits come back as display text, not numbers: 0 gives an empty text and 12 gives
    // "12 anos". Whether an action is offered today is decided by the frequency function from the
    // database's own date and the agency code, so the answer can change from one day to the next.
    auto q = QueryGravacao(
        "SELECT VendaBilhete.Id AS VendaBilhete_Id, TipoBilhete.Id AS TipoBilhete_Id,"
        " TipoBilhete.Codigo AS TipoBilhete_Codigo, TipoBilhete.Descricao AS TipoBilhete_Descricao,"
        " IF(VendaBilhete.ValidarIdadeMinima = 0, '', CONCAT(VendaBilhete.ValidarIdadeMinima, ' anos'))"
        " AS ValidarIdadeMinima,"
        " IF(VendaBilhete.ValidarIdadeMaxima = 0, '', CONCAT(VendaBilhete.ValidarIdadeMaxima, ' anos'))"
        " AS ValidarIdadeMaxima"
        " FROM VendaBilhete JOIN TipoBilhete ON TipoBilhete.Id = VendaBilhete.TipoBilhete_Id"
        " WHERE VendaBilhete.MenuVendaTipo = \"Menu como Ação Promocional\" AND VendaBilhete.Confirmado"
        "   AND Func_VendaBilheteFrequencia(VendaBilhete.Id, CURRENT_DATE, :AgenciaDeVenda)"
        " ORDER BY TipoBilhete.Codigo, TipoBilhete.Descricao ");
    q->ParamByName("AgenciaDeVenda").SetAsString(pAgencia_Codigo);
    return Servidor().ResultOleVariantQuery(*q);
}

std::string TEventoLinha::TipoBilhete_Descricao(const std::string& pTipoBilhete_Codigo) {
    // Takes the write connection from Servidor() and not from this object, so an instance built on
    // other connections still gets its answer from that one.
    return dadosreferencia::TipoBilhete_Descricao(*Servidor().ConexaoMysqlGravacao(), pTipoBilhete_Codigo);
}

// ---- Trip-reason types ----

Variant TEventoLinha::ViagemMotivoTipo() {
    // Ordered by id, so the first row of this list is the same type the default look-ups choose.
    auto q = QueryLeitura("SELECT Id, Codigo, Descricao FROM ViagemMotivoTipo ORDER BY ID ASC");
    return Pacote(*q);
}

int32_t TEventoLinha::ViagemMotivoTipo_Id(const std::string& MotivoViagem) {
    auto q = QueryLeitura(" SELECT Id, Codigo, Descricao FROM ViagemMotivoTipo WHERE Descricao = :Descricao ORDER BY Id");
    q->SetReferencia({"ViagemMotivoTipo"});
    q->ParamByName("Descricao").SetAsString(MotivoViagem);
    q->Open();
    // This fallback is independent of ViagemMotivoTipo_Id_Default: if the lowest id in the table
    // is 3, an unknown description gives 1 here while the default gives 3.
    return q->IsEmpty() ? 1 : q->FieldByName("Id").AsInteger();
}

std::string TEventoLinha::ViagemMotivoTipo_Descricao(int32_t MotivoViagem_Id) {
    auto q = QueryLeitura(" SELECT Id, Codigo, Descricao FROM ViagemMotivoTipo WHERE Id = :Id ");
    q->SetReferencia({"ViagemMotivoTipo"});
    q->ParamByName("Id").SetAsInteger(MotivoViagem_Id);
    q->Open();
    // An unknown id is answered with the description of the lowest-id type, at the cost of a
    // second query. This also covers the literal 1 from ViagemMotivoTipo_Id when no row has that
    // id. With an empty table the result is empty text.
    if (q->IsEmpty()) return ViagemMotivoTipo_Descricao_Default();
    return q->FieldByName("Descricao").AsString();
}

int32_t TEventoLinha::ViagemMotivoTipo_Id_Default() {
    // Gives 0 when the table is empty, whereas ViagemMotivoTipo_Id never reports a missing type
    // that way.
    return IdDoMotivo(*Leitura(), kSqlMotivoPadrao);
}

std::string TEventoLinha::ViagemMotivoTipo_Descricao_Default() {
    return DescricaoDoMotivo(*Leitura(), kSqlMotivoPadrao);
}

int32_t TEventoLinha::ViagemMotivoTipo_Acompanhante_Id() {
    // There is no fallback to the default type: if no description contains the word, the answer is
    // 0.
    return IdDoMotivo(*Leitura(), kSqlMotivoAcompanhante);
}

std::string TEventoLinha::ViagemMotivoTipo_Acompanhante_Descricao() {
    return DescricaoDoMotivo(*Leitura(), kSqlMotivoAcompanhante);
}

// ---- Ticket values ----

double TEventoLinha::ValorRemarcacao(const std::string& pAgencia, const std::string& pEmpresa,
                                     const std::string& pSerie, const std::string& pModelo,
                                     const std::string& pBilhete) {
    // The reprint mark is a write in the agency's name: a terminal answers for its own.
    if (SessaoVinculadaAoPrincipal())
        VerificarPrincipalSeccionamento(TEventoSeccionamento(*Gravacao(), *Leitura()).Seccionamento_Id(pAgencia));
    // A ticket may have been rebooked more than once, so the descending id with LIMIT 1 takes the
    // newest rebooking. Only a confirmed sale of type "Venda" without a cancellation counts. The
    // search uses the write connection, the same one the mark below is written on.
    auto q = QueryGravacao(
        "SELECT   VendaRemarcacao.Id,   VendaRemarcacao.Valor,   Seccionamento.Codigo,"
        "   VendaRemarcacao.PassReimpressa FROM VendaRemarcacao"
        " JOIN Venda ON Venda.Id = VendaRemarcacao.Venda_Id"
        " JOIN DaROD.Msgpa50 AS Passagem ON Passagem.Id = VendaRemarcacao.Msgpa50_Id"
        " JOIN Seccionamento ON Seccionamento.Id = Venda.Seccionamento_Id"
        " WHERE Venda.Confirmada"
        "   AND NOT EXISTS(SELECT Id FROM VendaCancelamento WHERE Venda_Id = Venda.Id)"
        "   AND Venda.Tipo = \"Venda\""
        "   AND Passagem.Codigo = :Codigo   AND Passagem.Modelo = :Modelo"
        "   AND Passagem.Serie = :Serie   AND Passagem.Bilhete = :Bilhete"
        " ORDER BY VendaRemarcacao.Id DESC LIMIT 1");
    // The company code is bound as it comes, while the next three are padded to the width they are
    // compared at, so the caller must already supply the code in full. ValorSubstituicao pads all
    // four itself.
    q->ParamByName("Codigo").SetAsString(pEmpresa);
    q->ParamByName("Modelo").SetAsString(PadLeft(pModelo, 10, U' '));
    q->ParamByName("Serie").SetAsString(PadLeft(pSerie, 5, U' '));
    // Numbers are filled with zeros, whereas model and series are filled with blanks: ticket "123"
    // is searched as "0000000123".
    q->ParamByName("Bilhete").SetAsString(PadLeft(pBilhete, 10, U'0'));
    q->Open();
    // Leaves before the agency check and the update, so nothing is marked. The caller cannot tell
    // this 0 from a rebooking whose value is 0.
    if (q->IsEmpty()) return 0;
    // The reschedule's sale must be the named agency's, which a terminal proved its own above.
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    // The comparison is on the exact text of the stop code, so "1" and "0001" count as different
    // agencies. It stands before the update so that a mismatch raises with the rebooking still
    // unmarked.
    if (q->FieldByName("Codigo").AsString() != pAgencia) RaiseError("Remarcação diferente do seccionamento da venda!");
    const int32_t id = q->FieldByName("Id").AsInteger();
    const double valor = q->FieldByName("Valor").AsFloat();
    // Addresses the row by the id just read, so older rebookings of the same ticket keep their
    // marks. Calling again writes the same 1 and returns the same value.
    auto u = QueryGravacao("UPDATE VendaRemarcacao SET PassReimpressa = 1 WHERE Id = :Id ");
    u->ParamByName("Id").SetAsInteger(id);
    u->ExecSQL();
    return valor;
}

double TEventoLinha::ValorSubstituicao(const std::string& pEmpresa, const std::string& pSerie,
                                       const std::string& pModelo, const std::string& pBilehte) {
    // The padding is done by LPAD in the statement, so the arguments are bound raw: company "12"
    // is compared as "00012". LPAD also cuts longer text down to the given length. The ticket
    // looked for is the linked one of the substitution's PassagemVinculo row.
    auto q = QueryLeitura(
        "SELECT   VendaSubstituicao.ValorDiferenca,   VendaSubstituicao.ValorRecebido,"
        "   VendaSubstituicao.ValorRestituirViaAgencia FROM VendaSubstituicao"
        " JOIN PassagemVinculo ON PassagemVinculo.Id = VendaSubstituicao.PassagemVinculo_Id"
        " JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = PassagemVinculo.Passagem_Id_Vinculada"
        " WHERE Codigo = LPAD(:Passagem_Empresa, 5, \"0\")    AND Modelo = LPAD(:Passagem_Modelo, 10, \" \")"
        "   AND Serie = LPAD(:Passagem_Serie, 5, \" \")   AND Bilhete = LPAD(:Passagem_Bilhete, 10, \"0\")"
        " ORDER BY VendaSubstituicao.Id");
    q->ParamByName("Passagem_Empresa").SetAsString(pEmpresa);
    q->ParamByName("Passagem_Modelo").SetAsString(pModelo);
    q->ParamByName("Passagem_Serie").SetAsString(pSerie);
    q->ParamByName("Passagem_Bilhete").SetAsString(pBilehte);
    q->Open();
    // The rows are ordered by ascending id, so the oldest substitution is the one read, in
    // contrast to ValorRemarcacao, which takes the newest.
    if (q->IsEmpty()) return 0;
    // The three amounts are tried in a fixed order and zero means "go on to the next". With refund
    // 20, received 15 and difference 40 the answer is 20; with refund 0 it is 15; with both at 0
    // it is 40. The amount alone does not tell the caller which column it came from.
    const double restituir = q->FieldByName("ValorRestituirViaAgencia").AsFloat();
    if (restituir != 0) return restituir;
    const double recebido = q->FieldByName("ValorRecebido").AsFloat();
    if (recebido != 0) return recebido;
    return q->FieldByName("ValorDiferenca").AsFloat();
}
