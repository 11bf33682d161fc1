// uEventoUF: the reference module's place and state look-ups (see uEventoUF.h): places,
// districts and streets for the person forms, states by code or country, the states in
// manual BP-e contingency, the ICMS rate and reduced ICMS base of a stretch, whether a
// stretch or line stays in one state, the TEF and PIX store codes of a company in a
// state, and the descriptions of banks, card brands and TEF networks.
#include <string>

#include "base/KaDBClient.h"
#include "base/KaDialogs.h"
#include "base/KaUtils.h"
#include "platform/core/Convert.h"
#include "platform/core/Text.h"
#include "pricing/uEventoSeccionamento.h"
#include "pricing/uEventoUF.h"
#include "pricing/uSMEventoComum.h"

using platform::Currency;
using platform::Variant;
using namespace evento;

namespace {

// Text shared by UFSetText and UFFiltroSetText. It ends inside its WHERE clause so that a caller
// can append " AND ..."; an ORDER BY or LIMIT added here would break that. The country comes from
// the state's region first and from UF.Pais_Id when the region gives none, and the left joins keep
// a state that has neither, with a null Pais.
constexpr const char* kSqlUF =
    "SELECT   UF.Id,   UF.Nome,   UF.Sigla,   Pais.Nome AS Pais FROM   UF"
    "   LEFT JOIN PaisRegiao ON PaisRegiao.Id = UF.PaisRegiao_Id"
    "   LEFT JOIN Pais ON Pais.Id = IFNULL(PaisRegiao.Pais_Id, UF.Pais_Id)"
    " WHERE   UF.Sigla = :Sigla";

// The store code of a company in a state, when the state keeps one store per company.
std::string LojaMultiEmpresa(platform::Connection& c, const char* coluna, const std::string& pUF, const std::string& pEmpresa) {
    // A column name cannot be bound as a parameter, so coluna is joined into the SQL text. Both
    // callers pass a literal; keep it that way and leave values that come from outside to the
    // bound parameters below.
    auto q = Consulta(c, std::string("SELECT   UF.LojaTEF_MultiEmpresa,   UFTEF.") + coluna +
                     " AS Loja FROM UFTEF"
                     "  JOIN UF ON UF.Id = UFTEF.UF_Id"
                     "  JOIN Pessoa ON Pessoa.Id = UFTEF.Empresa_Id"
                     "  JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Pessoa.Id"
                     " WHERE PessoaEmpresa.Codigo = :Empresa   AND UF.Sigla = :UF  ORDER BY UFTEF.Id");
    q->ParamByName("Empresa").SetAsString(pEmpresa);
    q->ParamByName("UF").SetAsString(pUF);
    q->Open();
    // An empty result covers three cases: no row for this company and state, the state's switch
    // off, or a null store code. Just the first row by UFTEF.Id is looked at, so a null store
    // there is not made up for by a later row. The emptiness test stays first because the other
    // two read fields of that row.
    if (q->IsEmpty() || q->FieldByName("LojaTEF_MultiEmpresa").AsInteger() == 0 || q->FieldByName("Loja").IsNull())
        return {};
    return q->FieldByName("Loja").AsString();
}

// rate% of the fare on the four-decimal values, halves to the even last digit.
Currency ReducaoMeioParaPar(Currency tarifa, Currency aliquota) {
    // Both raw values carry four decimals, so the product is widened to 128 bits before
    // multiplying, as it could pass the 64-bit range. A fare of 100.00 at 33.33% is 1000000 *
    // 333300 = 333300000000, and dividing by 100 * 10000 gives raw 333300, that is 33.33.
    const __int128 produto = __int128(tarifa.Raw()) * aliquota.Raw();  // scale 10^8, then /100
    const __int128 divisor = __int128(100) * Currency::Scale;
    __int128 q = produto / divisor;
    __int128 r = produto % divisor;
    // The remainder takes the sign of the product, so it is made positive for the comparison with
    // the divisor.
    if (r < 0) r = -r;
    const __int128 dobro = 2 * r;
    // On an exact half the quotient moves just when it is odd. At 1%, a fare of 0.0050 gives
    // quotient 0 with half left over and stays 0, while 0.0150 gives 1 and a half and becomes
    // 0.0002. The direction is taken from the product and not from the quotient, because a
    // quotient of 0 has lost the sign of a small negative fare.
    if (dobro > divisor || (dobro == divisor && (q % 2 != 0))) q += produto < 0 ? -1 : 1;
    return Currency::FromRaw(int64_t(q));
}

}  // namespace

// ---- Places and addresses ----

Variant TEventoUF::LocalidadeSetText(const std::string& Text) {
    // Returns one row per postal code of the place, and a single row with null postal code fields
    // when it has none. Region and country are inner joins here, unlike in kSqlUF, so a place
    // whose state has no region counts as not found.
    auto q = QueryLeitura(
        "SELECT   LocalidadeCEP.CEP AS LocalidadeCEP_CEP,   LocalidadeCEP.Id AS LocalidadeCEP_Id,"
        "   Localidade.Nome AS Localidade_Nome,   UF.Sigla AS UF_Sigla,   Pais.Nome AS Pais_Nome FROM   Localidade"
        "   JOIN UF ON UF.Id = Localidade.UF_Id"
        "   JOIN PaisRegiao ON PaisRegiao.Id = UF.PaisRegiao_Id"
        "   JOIN Pais ON Pais.Id = PaisRegiao.Pais_Id"
        "   LEFT JOIN LocalidadeCEP ON LocalidadeCEP.Localidade_Id = Localidade.Id"
        " WHERE   Localidade.Id = :Id ORDER BY LocalidadeCEP.Id");
    q->ParamByName("Id").SetAsString(Text);
    q->Open();
    if (q->IsEmpty())
        RaiseError("Localidade não cadastrada ou indisponivel: " + std::to_string(platform::StrToInt(Text)));
    return Pacote(*q);
}

// Text is the id of the link between place and district (LocalidadeBairro), not the id in Bairro.
// It is the same kind of id that LocalidadeLogradouroSetText returns as BairroInicial_Id and
// BairroFinal_Id.
Variant TEventoUF::LocalidadeBairroSetText(const std::string& Text) {
    auto q = QueryLeitura(
        "SELECT Bairro.Nome FROM LocalidadeBairro JOIN Bairro ON Bairro.Id = LocalidadeBairro.Bairro_Id"
        " WHERE LocalidadeBairro.Id = :Id");
    q->ParamByName("Id").SetAsString(Text);
    q->Open();
    if (q->IsEmpty())
        RaiseError("Localidade bairro não cadastrado ou indisponível: " + std::to_string(platform::StrToInt(Text)));
    return Pacote(*q);
}

// A street can name a starting and an ending district, so the link table and the name table are
// each joined twice under their own aliases. The left joins keep a street with one or both
// districts unset.
Variant TEventoUF::LocalidadeLogradouroSetText(const std::string& Text) {
    auto q = QueryLeitura(
        "SELECT LocalidadeLogradouro.CEP,"
        " BairroInicial.Id AS BairroInicial_Id, BairroInicialNome.Nome AS BairroInicial_Nome,"
        " BairroFinal.Id AS BairroFinal_Id, BairroFinalNome.Nome AS BairroFinal_Nome,"
        " LocalidadeLogradouro.LocalidadeBairro_Id_Inicial AS LocalidadeBairro_Id,"
        " Logradouro.Nome AS Logradouro_Nome, LocalidadeLogradouro.Complemento AS Logradouro_Complemento"
        " FROM LocalidadeLogradouro"
        " JOIN Localidade ON Localidade.Id = LocalidadeLogradouro.Localidade_Id"
        " JOIN Logradouro ON Logradouro.Id = LocalidadeLogradouro.Logradouro_Id"
        " LEFT JOIN LocalidadeBairro BairroInicial ON BairroInicial.Id = LocalidadeLogradouro.LocalidadeBairro_Id_Inicial"
        " LEFT JOIN Bairro BairroInicialNome ON BairroInicialNome.Id = BairroInicial.Bairro_Id"
        " LEFT JOIN LocalidadeBairro BairroFinal ON BairroFinal.Id = LocalidadeLogradouro.LocalidadeBairro_Id_Final"
        " LEFT JOIN Bairro BairroFinalNome ON BairroFinalNome.Id = BairroFinal.Bairro_Id"
        " WHERE LocalidadeLogradouro.Id = :Id");
    q->ParamByName("Id").SetAsString(Text);
    return PacoteOuErro(*q, "Localidade logradouro não cadastrado ou indisponível: " + Text);
}

// ---- States ----

Variant TEventoUF::UFSetText(const std::string& Text, const std::string& Filtro) {
    // The list names the tables a filter may refer to; it has to match the tables joined in
    // kSqlUF.
    const platform::SqlFilterResult filtro =
        ValidarFiltro(*Leitura(), Filtro, {{"UF", "UF"}, {"PaisRegiao", "PaisRegiao"}, {"Pais", "Pais"}});
    std::string sql = kSqlUF;
    // The filter extends the WHERE that ends kSqlUF, so it narrows the match on the state code and
    // cannot replace it.
    if (!filtro.Sql.empty()) sql += " AND " + filtro.Sql;
    auto q = QueryLeitura(sql);
    q->ParamByName("Sigla").SetAsString(Text);
    // The filter's own values are bound on the finished query, beside the state code, since its
    // condition is already part of the SQL text.
    filtro.Bind(*q);
    return Pacote(*q);
}

// Matches the country column of the state itself. The country reached through the region, which
// kSqlUF prefers, is not consulted here.
Variant TEventoUF::UFPaisSetText(int32_t Pais_Id) {
    auto q = QueryLeitura("SELECT UF.Id, UF.Nome, UF.Sigla FROM UF WHERE UF.Pais_Id = :Pais_Id");
    q->ParamByName("Pais_Id").SetAsString(std::to_string(Pais_Id));
    return Pacote(*q);
}

// States are matched to their web service by IBGE code, and a service without a matching state
// drops out. There is no DISTINCT, so a state with two flagged services appears twice.
Variant TEventoUF::UF_ContingenciaManual() {
    auto q = QueryLeitura(
        "SELECT BPe.UF.Sigla FROM BPe.WebService"
        "   JOIN BPe.UF ON BPe.UF.CodigoIBGE = BPe.WebService.UF_CodigoIBGE"
        "  WHERE BPe.WebService.ContingenciaManual = 1");
    return Servidor().ResultOleVariantQuery(*q);
}

// Copies a state into the caller's record. The id, name and country fields are optional, an empty
// field name meaning that the form has none, but CampoSigla is written on every path that does not
// raise.
void TEventoUF::UFFiltroSetText(platform::DataSet& cds, std::string CampoId, std::string CampoSigla,
                                std::string CampoNome, std::string CampoPais, std::string Sigla,
                                std::string /*Filtro*/, std::string MsgNaoCad) {
    // An empty code is a valid entry that clears the fields, so no look-up runs and no error is
    // raised.
    if (Sigla.empty()) {
        if (!CampoId.empty()) ForceFieldValueByName(cds, CampoId, Variant::Null());
        ForceFieldValueByName(cds, CampoSigla, Variant::Null());
        if (!CampoNome.empty()) ForceFieldValueByName(cds, CampoNome, Variant::Null());
        if (!CampoPais.empty()) ForceFieldValueByName(cds, CampoPais, Variant::Null());
        return;
    }
    Sigla = platform::UpperCase(Sigla);
    auto q = QueryLeitura(kSqlUF);
    q->ParamByName("Sigla").SetAsString(Sigla);
    q->Open();
    // Raised before the first write, so an unknown code leaves the record as it was. MsgNaoCad is
    // a format text that receives the upper-cased code.
    if (q->IsEmpty()) RaiseErrorFmt(MsgNaoCad, {Variant(Sigla)});
    if (!CampoId.empty()) ForceFieldValueByName(cds, CampoId, Variant(int64_t(q->FieldByName("Id").AsInteger())));
    ForceFieldValueByName(cds, CampoSigla, Variant(Sigla));
    if (!CampoNome.empty()) ForceFieldValueByName(cds, CampoNome, q->FieldByName("Nome").Value());
    if (!CampoPais.empty()) ForceFieldValueByName(cds, CampoPais, q->FieldByName("Pais").Value());
    // Written last so that the field ends with the code as stored in the table, in place of the
    // typed one.
    ForceFieldValueByName(cds, CampoSigla, q->FieldByName("Sigla").Value());
}

// ---- ICMS of a stretch ----

double TEventoUF::ICMSUFEquivalencia_Seccionamento(const std::string& pOrigem_Codigo,
                                                   const std::string& pDestino_Codigo) {
    // The stretch's rate depends just on the two states, so each agency code is first turned into
    // its state and the rest is left to ICMSUFEquivalencia_UF.
    TEventoSeccionamento agencias(*Gravacao(), *Leitura());
    const std::string origem = agencias.Seccionamento_UF(pOrigem_Codigo);
    const std::string destino = agencias.Seccionamento_UF(pDestino_Codigo);
    return ICMSUFEquivalencia_UF(origem, destino);
}

// The rate is worked out by a database function on the write connection. The SQL text shows no
// table, which is why the one it reads is declared by hand; keep that list in step with the
// function.
double TEventoUF::ICMSUFEquivalencia_UF(const std::string& pUF_Origem, const std::string& pUF_Destino) {
    auto q = QueryGravacao("SELECT Func_ICMSEquivalencia(:UF_Origem, :UF_Destino);");
    q->SetReferencia({"UF"});  // the function reads the state's rate
    q->ParamByName("UF_Origem").SetAsString(pUF_Origem);
    q->ParamByName("UF_Destino").SetAsString(pUF_Destino);
    return Real(*q);
}

// Applies to a stretch within one state. When the states differ, the state has no row or its rate
// is not positive, the fare comes back unchanged. Otherwise the result is the rate's share of the
// fare, not the fare less that share: 100.00 at 20 gives 20.00. The fare is taken by reference but
// is not modified.
Currency TEventoUF::ValorReducaoBaseDeCalculoUF(const std::string& pOrigem_Codigo,
                                                const std::string& pDestino_Codigo, Currency& pValorTarifa) {
    TEventoSeccionamento agencias(*Gravacao(), *Leitura());
    const std::string destino = agencias.Seccionamento_UF(pDestino_Codigo);
    const std::string origem = agencias.Seccionamento_UF(pOrigem_Codigo);
    if (platform::UpperCase(destino) != platform::UpperCase(origem)) return pValorTarifa;
    auto q = QueryGravacao(
        " SELECT COALESCE(AliquotaReducaoBaseCalculo, 0) AliquotaReducaoBaseCalculo,"
        "         InformacaoAdicionalReducaoBaseCalculo  FROM Uf  WHERE Sigla = :Sigla ORDER BY Id Limit 1");
    q->ParamByName("Sigla").SetAsString(origem);
    q->Open();
    if (q->IsEmpty()) return pValorTarifa;
    const Currency aliquota = q->FieldByName("AliquotaReducaoBaseCalculo").AsCurrency();
    // A null rate was already turned into 0 by the COALESCE, so null, zero and negative rates all
    // end here with the full fare.
    if (aliquota.Raw() <= 0) return pValorTarifa;
    return ReducaoMeioParaPar(pValorTarifa, aliquota);
}

// ---- Statewide stretch and lines ----

bool TEventoUF::VerificaTrechoEstadual(const std::string& Embarque, const std::string& Desembarque) {
    auto q = QueryLeitura("SELECT Func_VerificaTrechoEstadual(:Embarque_Codigo, :Desembarque_Codigo)");
    q->ParamByName("Embarque_Codigo").SetAsString(Embarque);
    q->ParamByName("Desembarque_Codigo").SetAsString(Desembarque);
    return Inteiro(*q) != 0;
}

// Compares the states of the line's first and last agencies; stops in between are not examined, so
// a line that leaves the state and returns still counts as statewide. The order by id settles
// which line comes first if a code is repeated.
bool TEventoUF::VerificarLinhaEstadual(const std::string& Linha_Codigo) {
    auto q = QueryLeitura(
        "SELECT   IF(LocOrigem.UF_Id = LocDestino.UF_Id, True, False) AS EEstadual FROM Linha"
        " JOIN Seccionamento SeccOrigem ON SeccOrigem.Id = Linha.SeccionamentoOrigem_Id"
        " JOIN Localidade LocOrigem ON LocOrigem.Id = SeccOrigem.Localidade_Id"
        " JOIN Seccionamento SeccDestino ON SeccDestino.Id = Linha.SeccionamentoDestino_Id"
        " JOIN Localidade LocDestino ON LocDestino.Id = SeccDestino.Localidade_Id"
        " WHERE Linha.Codigo = :Linha_Codigo ORDER BY Linha.Id");
    q->ParamByName("Linha_Codigo").SetAsString(Linha_Codigo);
    return Booleano(*q);
}

// The outer EXISTS yields one row of 0 or 1, so an unknown line code reads as false and not as an
// empty result. The line must be of the road type, have both ends in RO and have no row of its own
// in EstaduaisLinha; one such row makes the answer false even with both ends in the state.
bool TEventoUF::VerificarSeLinhaEstadualRondonia(const std::string& Linha_Codigo) {
    auto q = QueryLeitura(
        "SELECT EXISTS(SELECT Linha.Id FROM Linha"
        " JOIN Seccionamento SeccOrigem ON SeccOrigem.Id = Linha.SeccionamentoOrigem_Id"
        " JOIN Localidade LocOrigem ON LocOrigem.Id = SeccOrigem.Localidade_Id"
        " JOIN UF UFOrigem ON UFOrigem.Id = LocOrigem.UF_Id"
        " JOIN Seccionamento SeccDestino ON SeccDestino.Id = Linha.SeccionamentoDestino_Id"
        " JOIN Localidade LocDestino ON LocDestino.Id = SeccDestino.Localidade_Id"
        " JOIN UF UFDestino ON UFDestino.Id = LocDestino.UF_Id"
        " WHERE Linha.Tipo = \"Rodoviário\"   AND Linha.Codigo = :Linha_Codigo"
        "   AND UFOrigem.Sigla = \"RO\"   AND UFDestino.Sigla = \"RO\""
        "   AND NOT EXISTS(SELECT EstaduaisLinha.Linha_Id_Estadual FROM EstaduaisLinha"
        "     WHERE EstaduaisLinha.Linha_Id = Linha.Id LIMIT 1) ) AS EEstadual_RO");
    q->ParamByName("Linha_Codigo").SetAsString(Linha_Codigo);
    return Booleano(*q);
}

// ---- TEF and PIX stores ----

std::string TEventoUF::LojaTEF_MultiEmpresa(const std::string& pUF, const std::string& pEmpresa) {
    return LojaMultiEmpresa(*Leitura(), "CodigoLojaTEF", pUF, pEmpresa);
}

std::string TEventoUF::LojaPIX_MultiEmpresa(const std::string& pUF, const std::string& pEmpresa) {
    // The PIX store follows the TEF switch of the state, as the card stores do.
    return LojaMultiEmpresa(*Leitura(), "CodigoLojaPIX", pUF, pEmpresa);
}

// Reads the switch alone. An empty store code from the two methods above does not tell a state
// with the switch off from a company without a store, and this does.
bool TEventoUF::UFHabilitado_MultiEmpresa(const std::string& pUF) {
    auto q = QueryLeitura("SELECT   UF.LojaTEF_MultiEmpresa FROM UF WHERE UF.Sigla = :UF ");
    q->ParamByName("UF").SetAsString(pUF);
    return Inteiro(*q) != 0;
}

// ---- Banks, card brands, TEF networks ----

bool TEventoUF::BancoSetText(const std::string& pCodigo, int32_t& iId, std::string& sNome) {
    // Cleared first so that a failed look-up does not leave an earlier bank's name behind; iId
    // keeps the caller's value in that case. Failure is reported by the exception, and a normal
    // return is true.
    sNome.clear();
    auto q = QueryLeitura("SELECT Id, Codigo, Nome FROM Banco WHERE Codigo = :Codigo  ORDER BY Id");
    q->ParamByName("Codigo").SetAsString(pCodigo);
    q->Open();
    if (q->IsEmpty()) RaiseError("Banco não cadastrado ou não encontrado");
    iId = q->FieldByName("Id").AsInteger();
    sNome = q->FieldByName("Nome").AsString();
    return true;
}

std::string TEventoUF::BandeiraTEF_Descricao(int32_t pId) {
    auto q = QueryLeitura("SELECT Descricao FROM BandeiraTEF WHERE Id = :Id ");
    q->ParamByName("Id").SetAsInteger(pId);
    return TextoOuErro(*q, "BandeiraTEF não cadastrada ou não encontrada");
}

std::string TEventoUF::RedeTEF_Descricao(int32_t pId) {
    auto q = QueryLeitura("SELECT Descricao FROM RedeTEF WHERE Id = :Id ");
    q->ParamByName("Id").SetAsInteger(pId);
    return TextoOuErro(*q, "RedeTEF não cadastrada ou não encontrada");
}

// SELECT * passes on whatever columns the table has, so a column added to it reaches the callers
// without a change here.
Variant TEventoUF::ListaBandeiraTEF() {
    auto q = QueryLeitura("SELECT * FROM VRK.BandeiraTEF ORDER BY ID");
    return Pacote(*q);
}

Variant TEventoUF::ListaRedeTEF() {
    auto q = QueryLeitura("SELECT * FROM VRK.RedeTEF ORDER BY ID");
    return Pacote(*q);
}
