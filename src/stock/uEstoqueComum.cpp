// uEstoqueComum: see the header.
#include "stock/uEstoqueComum.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "host/uContextoChamada.h"
#include "host/uPermissaoUsuario.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/MemTable.h"
#include "platform/packet/DataPacket.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace estoque {

// Holds the checks, locks and SQL texts that shipment, write-off and ticket writers share. The
// ownership checks compare the agencies of a shipment, or the one it is saved with, with the
// calling principal's and refuse by raising. TravarImpressos sorts its intervals and passes each
// to PorBlocoDeNumeros, which supplies the number lists for the locking selects. The two Sql
// builders only return text for the caller to bind and run, and rows in the result mean items that
// break the rule. Row locks taken here last until the transaction on the given connection ends, so
// check and write belong in the same transaction.
void VerificarRemessaDoPrincipal(platform::Connection& c, const std::string& cabecalho, int32_t id,
                                 TLadoRemessa lado) {
    // This comes before the early return, so it also runs for callers whose session is not bound
    // to a principal.
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    platform::Query q(&c);
    // A table name cannot be a bound parameter, so it is concatenated and must be one of the fixed
    // header names. An agent shipment has a single agency column, selected twice so that both
    // forms give origin in field 0 and destination in field 1. IFNULL turns an unrecorded agency
    // into 0. FOR UPDATE keeps another transaction from changing the agencies between this check
    // and the caller's write.
    q.SetSQL(cabecalho == "RemessaEstoqueAgente"
                 ? "SELECT IFNULL(Seccionamento_Id, 0), IFNULL(Seccionamento_Id, 0) FROM RemessaEstoqueAgente "
                   "WHERE Id = :Id FOR UPDATE"
                 : "SELECT IFNULL(Seccionamento_Id_Origem, 0), IFNULL(Seccionamento_Id_Destino, 0) FROM " +
                       cabecalho + " WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    // No row means there is no owner to compare with, and the caller is left to report the unknown
    // id.
    if (q.Eof()) return;
    const int32_t origem = q.Fields(0).AsInteger(), destino = q.Fields(1).AsInteger();
    // Qualquer accepts a principal of either agency, while the other two accept one side only.
    // With origin 5 and destination 8, a principal of agency 8 passes Qualquer and Destino but is
    // refused for Origem.
    switch (lado) {
    case TLadoRemessa::Qualquer: ExigirAgenciaDoPrincipal({origem, destino}, kMsgRemessaOutroSeccionamento); break;
    case TLadoRemessa::Origem: ExigirAgenciaDoPrincipal({origem}, kMsgRemessaSoOrigem); break;
    case TLadoRemessa::Destino: ExigirAgenciaDoPrincipal({destino}, kMsgRemessaSoDestino); break;
    }
}

// Works on the agency about to be saved and reads no row, so it suits a shipment that has no id
// yet. For an edit it complements VerificarRemessaDoPrincipal, which looks at the agencies already
// stored.
void VerificarOrigemDoPrincipal(int32_t Seccionamento_Id_Origem) {
    ExigirAgenciaDoPrincipal({Seccionamento_Id_Origem}, kMsgRemessaSoOrigem);
}

bool PrincipalDaRetaguarda() {
    // Its callers decide "the agency's own, or the back office" here: both checks are this one.
    platform::escritas::Verificado(platform::rpc::rule::Owner | platform::rpc::rule::Permission);
    // An unbound session gets false here, not an exemption as in VerificarRemessaDoPrincipal: this
    // function grants extra rights, so it needs a known principal.
    if (!SessaoVinculadaAoPrincipal()) return false;
    const auto p = PrincipalAtual();
    // The test of p comes first, so a missing principal gives false without being dereferenced or
    // looked up.
    return p && UsuarioPossuiPermissao(p->Usuario_Id, kObjAdministrarUsuarios);
}

// For 1 to 2500, f is called three times: with 1 to 1000, 1001 to 2000 and 2001 to 2500. Both ends
// are included, and f is not called at all when the first number is greater than the last. The
// calls are made in ascending order, which TravarImpressos relies on.
void PorBlocoDeNumeros(int32_t inicial, int32_t final_, const std::function<void(const std::string& condicao)>& f) {
    constexpr int64_t kBloco = 1000;
    // The counter is 64 bits wide because adding a block to a number near the int32_t maximum
    // would overflow, and the loop could then fail to end.
    for (int64_t ini = inicial; ini <= final_; ini += kBloco) {
        // The last block is cut at the final number. A block starting at 2001 would run to 3000,
        // but with a final number of 2500 it stops there.
        const int64_t fim = std::min<int64_t>(final_, ini + kBloco - 1);
        std::string c = "Numero IN (";
        for (int64_t n = ini; n <= fim; ++n) c += (n == ini ? "" : ",") + std::to_string(n);
        f(c + ")");
    }
}

// The intervals are taken by value so that sorting them leaves the caller's list in its own order.
void TravarImpressos(platform::Connection& c, std::vector<TIntervaloProduto> intervalos) {
    // Every transaction has to lock in this same order. If one took product 7 before product 9 and
    // another the reverse, each could hold what the other waits for. NumeroFinal is not part of
    // the key, so intervals with the same product and first number may come in either order.
    std::sort(intervalos.begin(), intervalos.end(), [](const TIntervaloProduto& a, const TIntervaloProduto& b) {
        return std::tie(a.Produto_Id, a.NumeroInicial) < std::tie(b.Produto_Id, b.NumeroInicial);
    });
    for (const TIntervaloProduto& i : intervalos)
        PorBlocoDeNumeros(i.NumeroInicial, i.NumeroFinal, [&](const std::string& numeros) {
            platform::Query q(&c);
            // ORDER BY asks for the rows in number order within the block, continuing the order
            // set by the sort. Numbers with no row are not reported, so whether the forms exist
            // has to be checked elsewhere.
            q.SetSQL("SELECT Id FROM ProdutoIndividual WHERE Produto_Id = :Produto_Id AND " + numeros +
                     " ORDER BY Numero FOR UPDATE");
            q.ParamByName("Produto_Id").SetAsInteger(i.Produto_Id);
            // Opening the query is what takes the locks; its rows are not read.
            q.Open();
        });
}

// A whole-package interval starts just after a multiple of the package size and ends on one. With
// packages of 50, 101 to 150 gives remainders 1 and 0 and is not listed, while 101 to 140 ends
// with remainder 40 and is. The inner join to Embalagem leaves out products that have no package.
std::string SqlEmbalagensIndivisiveis(const TTabelasRemessa& t) {
    const std::string i = t.Item;
    return "SELECT Produto.Codigo, Produto.Descricao, " + i + ".NumeroInicial, " + i + ".NumeroFinal FROM " + i +
           " JOIN Produto ON Produto.Id = " + i + ".Produto_Id JOIN Embalagem ON Embalagem.Id = Produto.Embalagem_Id"
           " WHERE " + i + "." + t.ChaveItem + " = :Id AND NOT Embalagem.Divisivel AND (" + i +
           ".NumeroInicial MOD Embalagem.Quantidade <> 1 OR " + i + ".NumeroFinal MOD Embalagem.Quantidade <> 0)"
           " ORDER BY " + i + ".Id";
}

// An interval from 101 to 150 has QtdRemessa 150 - 101 + 1 = 50, so the item is listed if the
// counting function returns 48. The filter is in HAVING because it compares two select aliases,
// which WHERE cannot use. The function's name becomes part of the SQL text and cannot be bound.
// The form joins are LEFT joins, so a product without form attributes still appears, with null
// codes. kJuncaoImpresso brings its own spaces at both ends, hence the single space in its place
// when it is omitted.
std::string SqlProdutoDisponivel(const TTabelasRemessa& t, const char* funcao, bool comImpresso) {
    const std::string i = t.Item, c = t.Cabecalho;
    return "SELECT Produto.Codigo AS Produto_Codigo, Produto.Descricao AS Produto_Descricao, " +
           std::string(comImpresso ? "PessoaEmpresa.Codigo AS Empresa_Codigo, ModeloImpresso.Codigo AS "
                                     "ModeloImpresso_Codigo, SerieImpresso.Codigo AS SerieImpresso_Codigo, "
                                   : "") +
           i + ".NumeroInicial, " + i + ".NumeroFinal, " + i + ".NumeroFinal - " + i +
           ".NumeroInicial + 1 AS QtdRemessa, " + funcao + "(" + i + ".Produto_Id, Produto.Consumivel, " + i +
           ".NumeroInicial, " + i + ".NumeroFinal, " + c + ".Seccionamento_Id_Origem) AS QtdDisponivel FROM " + i +
           " JOIN " + c + " ON " + c + ".Id = " + i + "." + t.ChaveItem + " JOIN Produto ON Produto.Id = " + i +
           ".Produto_Id" + (comImpresso ? kJuncaoImpresso : " ") + "WHERE " + i + "." + t.ChaveItem +
           " = :Id HAVING QtdRemessa <> QtdDisponivel ORDER BY " + i + ".Id";
}

// Takes ownership of the query, which is destroyed on return, after the packet has been made from
// it. Callers can test for an empty variant instead of opening a packet with no rows.
platform::Variant PacoteSeHouverLinhas(const TContextoChamada& ctx, std::unique_ptr<platform::Query> q) {
    q->Open();
    if (q->RecordCount() == 0) return {};
    return ctx.ResultOleVariantQuery(*q);
}

// Unlike PacoteSeHouverLinhas, this has no special case for an empty table: it goes through
// FromMemTable like any other.
platform::Variant PacoteDe(platform::MemTable& t) {
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(t)));
}

// The four values are all strings in a row, so swapping two of them at a call still compiles and
// binds the wrong key.
void VincularChavePassagem(platform::Query& q, const std::string& empresa, const std::string& modelo,
                           const std::string& serie, const std::string& bilhete) {
    q.ParamByName("Empresa").SetAsString(empresa);
    q.ParamByName("Modelo").SetAsString(modelo);
    q.ParamByName("Serie").SetAsString(serie);
    q.ParamByName("Bilhete").SetAsString(bilhete);
}

}  // namespace estoque

namespace estoque {

namespace {
std::string Maiusculas(std::string s) {
    // The cast matters because toupper has undefined behaviour for negative values, which a plain
    // char can hold for accented letters.
    for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}
}  // namespace

// The tests run from specific to general, and whatever matches none of them, an empty code
// included, counts as pre-printed. For example, "bpe1" gives BPe, and "voucher" gives Voucher only
// with the flag set, otherwise PrePImpresso.
TTipoFormulario TipoFormulario(const std::string& Modelo_Codigo, bool voucherEmQualquerCaixa) {
    const std::string modelo = platform::Trim(Modelo_Codigo);
    // This tests the untrimmed code, so "ecf01" matches but " ECF01" does not, its first three
    // characters being " EC". A code shorter than three characters is fine, since substr from 0
    // just returns what there is.
    if (Maiusculas(Modelo_Codigo.substr(0, 3)) == "ECF") return TTipoFormulario::ECF;
    if (modelo == "VOUCHER" || (voucherEmQualquerCaixa && Maiusculas(modelo) == "VOUCHER"))
        return TTipoFormulario::Voucher;
    if (Maiusculas(modelo.substr(0, 3)) == "BPE") return TTipoFormulario::BPe;
    return TTipoFormulario::PrePImpresso;
}

std::string TextoHistoricoEmissao(const std::string& operacao, platform::Connection& c, const std::string& agencia,
                                  const std::string& agenciaNome, const std::string& funcionario,
                                  const std::string& funcionarioNome, const std::string& chave) {
    platform::Query q(&c);
    // The time comes from the database, so entries written from different machines follow one
    // clock.
    q.Open("SELECT CURRENT_TIMESTAMP");
    const std::string crlf = "\r\n";
    // The labels are padded with dots to 13 characters so that the colons line up. The final line
    // break lets another entry be appended directly.
    return "Operação.....: " + operacao + crlf + "Data e hora..: " + platform::DateTimeToStr(q.Fields(0).AsDateTime()) +
           " ( Servidor ) " + crlf + "Seccionamento: " + agencia + " - " + agenciaNome + crlf +
           "Usuário......: " + funcionario + " - " + funcionarioNome + crlf + "Passagem.....: " + chave + crlf;
}

void VerificarOperadoresDoPrincipal(const std::string& funcionarioSessao, const std::string& operador,
                                    const std::string& operadorConfirmacao) {
    VerificarPrincipalCodigoSAT(funcionarioSessao);
    VerificarPrincipalCodigoSAT(operador);
    // A confirming operator is optional, so a blank or all-space code is skipped; the other two
    // codes are checked in every case.
    if (!platform::Trim(operadorConfirmacao).empty()) VerificarPrincipalCodigoSAT(operadorConfirmacao);
}

// Must be called from inside a catch block: the bare throw rethrows the exception being handled,
// and with none active it ends the program.
void RelancarComPrefixo(const std::exception& e, const std::string& prefixo) {
    // Rethrowing keeps the original type and details, which the new exception below would lose,
    // since it carries only the message text.
    if (platform::IsLockConflict(e)) throw;
    throw platform::Exception(prefixo + platform::MessageOf(e));
}

}  // namespace estoque
