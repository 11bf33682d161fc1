// uSMImpressosHistoricoPassagem: the history of one ticket as the point of sale shows it,
// a one-column text table: the ticket's history entries, then, for a refunded ticket,
// its refund slip and, for a cancelled one, the write-off that cancelled its form.
#include <cctype>
#include <vector>

#include "host/uContextoChamada.h"
#include "host/uSMContainer.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "stock/uEstoqueComum.h"
#include "stock/uSMImpressos.h"

using platform::Variant;

namespace {

// Both the size of the Historico field and the limit used by Cortado; the two must stay equal for
// a cut text to fit.
constexpr int kLargura = 1024;
// Goes in as a row of its own between entries and blocks.
const std::string kSeparador(65, '-');

// The text cut to the field's width in characters, never inside a character.
std::string Cortado(const std::string& texto) {
    // Decoding first makes the count one of characters, not bytes: 1024 times "ç" takes 2048 bytes
    // in UTF-8 and still passes uncut. A text within the limit is returned as it came, without
    // encoding it again.
    std::u32string u = platform::Utf8Decode(texto);
    if (u.size() <= static_cast<size_t>(kLargura)) return texto;
    u.resize(kLargura);
    return platform::Utf8Encode(u);
}

// Removes spaces, tabs and line breaks from both ends. A text of nothing but blanks gives an empty
// string, since the second loop stops at `a`.
std::string Aparado(const std::string& s) {
    // The casts to unsigned char below are required: isspace is undefined for negative values,
    // which the bytes of accented letters can be where char is signed.
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Collects the rows of the answer. Text enters through Linha, which cuts and counts it; the count
// tells Bloco and BuscarHistorico whether a separator is due.
class THistorico {
public:
    THistorico() {
        t_.AddFieldDef("Historico", platform::FieldType::String, kLargura);
        t_.CreateDataSet();
    }
    void Linha(const std::string& texto) {
        t_.Append();
        t_.FieldByName("Historico").SetAsString(Cortado(texto));
        t_.Post();
        ++linhas_;
    }
    // A titled block: the separator when something precedes it, the title, then one row
    // per label with the query's column in the same place, the label dotted out to 15
    // characters.
    void Bloco(const char* titulo, const std::vector<std::string>& rotulos, platform::Query& q) {
        // The query must stand on a row, as its fields are read without a check for the end.
        if (linhas_ > 0) Linha(kSeparador);
        Linha(titulo);
        // Labels pair with columns by position alone, so the label list and the SELECT must keep
        // the same length and order.
        for (int i = 0; i < static_cast<int>(rotulos.size()); ++i) {
            const std::string& rotulo = rotulos[i];
            // Counted in characters so that the colons line up: "Data devolução" has 14 characters
            // but 16 bytes, and gets one dot; by bytes it would get none. "Seccionamento", with
            // 13, gets two.
            const size_t largura = platform::Utf8Decode(rotulo).size();
            // The test for 15 keeps the unsigned subtraction from wrapping to a huge count on a
            // longer label. A NULL column prints nothing after the colon.
            Linha(rotulo + std::string(largura < 15 ? 15 - largura : 0, '.') + ": " +
                  (q.Fields(i).IsNull() ? std::string() : q.Fields(i).AsString()));
        }
    }
    Variant Pacote() {
        return Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(t_)));
    }
    int linhas_ = 0;

private:
    platform::MemTable t_;
};

}  // namespace

// The history entries come first, whatever the status; SituacaoBilhete then decides whether one
// more block follows. A ticket with no data at all gives a table with zero rows.
Variant TSMImpressos::BuscarHistorico(const std::string& Empresa_Codigo, const std::string& Modelo,
                                      const std::string& Serie, const std::string& Bilhete,
                                      const std::string& SituacaoBilhete) {
    THistorico h;
    platform::Connection* c = ContextoDe(*this).ConexaoMysqlLeitura();
    {
        platform::Query q(c);
        // The table keeps its keys padded, so the parameters are padded alike: ticket "123" is
        // sought as "0000000123", with blanks on the left for model and series. Id settles entries
        // with the same cOrdem.
        q.SetSQL("SELECT mOp FROM DaROD.MSATA63 WHERE cCodigo = :Empresa AND cMod = LPAD(:Modelo, 10, ' ') AND "
                 "cSerie = LPAD(:Serie, 5, ' ') AND cBilhet = LPAD(:Bilhete, 10, '0') ORDER BY cOrdem, Id");
        // The three queries of this method use the same four parameter names, so one helper binds
        // the ticket key for each of them.
        estoque::VincularChavePassagem(q, Empresa_Codigo, Modelo, Serie, Bilhete);
        for (q.Open(); !q.Eof(); q.Next()) {
            if (h.linhas_ > 0) h.Linha(kSeparador);
            h.Linha(Aparado(q.Fields(0).AsString()));
        }
    }
    // Upper-cased so that "Cancelada" and "CANCELADA" choose the same block; a status other than
    // the two tested below adds nothing.
    std::string situacao = SituacaoBilhete;
    for (char& ch : situacao) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (situacao == "DEVOLVIDA") {
        platform::Query q(c);
        // Takes the confirmed slip with the highest Id when there are several. CONCAT_WS skips
        // NULL parts, so an operator or agency missing from its table still shows its code. The
        // eleven columns follow the order of the labels given to Bloco.
        q.SetSQL("SELECT D.Id AS Id, D.Guia AS Guia, DATE_FORMAT(D.DataDevolucao, '%d/%m/%Y') AS "
                 "DataDevolucao, UPPER(D.Passageiro) AS Passageiro, UPPER(D.Endereco) AS Endereco, UPPER(D.Bairro) AS "
                 "Bairro, UPPER(CONCAT_WS('/', D.Localidade, D.UF)) AS Localidade, UPPER(CONCAT_WS(' ', D.RG, "
                 "D.OrgExp)) AS RG, D.Telefone AS Telefone, UPPER(CONCAT_WS(' - ', D.Operador, P.Nome)) AS "
                 "Operador, UPPER(CONCAT_WS(' - ', D.Agencia, S.Nome)) AS Agencia FROM DaROD.DevolvePassagem D "
                 "JOIN DaROD.DevolvePassagemItem I ON I.DevolvePassagem_Id = D.Id LEFT JOIN VRK.PessoaFuncionario F "
                 "ON F.Codigo = D.Operador LEFT JOIN VRK.Pessoa P ON P.Id = F.Pessoa_Id LEFT JOIN VRK.Seccionamento S "
                 "ON S.Codigo = D.Agencia WHERE D.Confirmada = 1 AND I.Empresa = :Empresa AND I.Modelo = "
                 "TRIM(:Modelo) AND I.Serie = TRIM(:Serie) AND I.Bilhete = LPAD(:Bilhete, 10, '0') ORDER BY D.Id "
                 "DESC LIMIT 1");
        estoque::VincularChavePassagem(q, Empresa_Codigo, Modelo, Serie, Bilhete);
        q.Open();
        if (!q.Eof()) h.Bloco("DEVOLUÇÃO", {"Id", "Nº da guia", "Data devolução", "Passageiro", "Endereço", "Bairro", "Localidade", "RG",
                                           "Telefone", "Operador", "Agência"}, q);
    } else if (situacao == "CANCELADA") {
        // The write-off that cancelled the form now: confirmed, not reversed, the latest
        // by the moment it was confirmed.
        platform::Query q(c);
        // The join to Historico is an inner one, so a write-off without a 'Confirmada' entry is
        // not found. The CAST turns "0000000123" into 123 to compare it with the item's numeric
        // range. Of several entries the last by date, time and Id wins, and it also supplies the
        // user.
        q.SetSQL("SELECT B.Id AS Id, DATE_FORMAT(B.DataBaixa, '%d/%m/%Y') AS Data, TIME_FORMAT(B.HoraBaixa, "
                 "'%H:%i:%s') AS Hora, CONCAT_WS(' - ', S.Codigo, S.Nome) AS Seccionamento, CONCAT_WS(' - ', "
                 "F.Codigo, U.Nome) AS Usuario, B.Obs AS Obs FROM VRK.BaixaEstoque B JOIN "
                 "VRK.BaixaEstoqueItem I ON I.BaixaEstoque_Id = B.Id JOIN VRK.Produto P ON P.Id = I.Produto_Id JOIN "
                 "VRK.PessoaEmpresa PE ON PE.Pessoa_Id = P.Pessoa_Id_Empresa JOIN VRK.ProdutoImpresso PI ON "
                 "PI.Produto_Id = P.Id JOIN VRK.ModeloImpresso MI ON MI.Id = PI.ModeloImpresso_Id JOIN "
                 "VRK.SerieImpresso SI ON SI.Id = PI.SerieImpresso_Id JOIN Historico.Historico H ON H.Entidade = "
                 "'BaixaEstoque' AND H.Atributo = 'Confirmada' AND H.Chave = B.Id LEFT JOIN VRK.Usuarios U ON "
                 "U.IdUser = H.Usuario LEFT JOIN VRK.PessoaFuncionario F ON F.Pessoa_Id = U.Pessoa_Id_Funcionario "
                 "LEFT JOIN VRK.Seccionamento S ON S.Id = B.Seccionamento_Id WHERE B.Confirmada = 1 AND NOT EXISTS "
                 "(SELECT 1 FROM VRK.EstornoBaixaEstoque E WHERE E.BaixaEstoque_Id = B.Id) AND PE.Codigo = :Empresa "
                 "AND MI.Codigo = TRIM(:Modelo) AND SI.Codigo = TRIM(:Serie) AND CAST(:Bilhete AS UNSIGNED) BETWEEN "
                 "I.NumeroInicial AND I.NumeroFinal ORDER BY H.DataOperacao DESC, H.HoraOperacao DESC, H.Id DESC "
                 "LIMIT 1");
        estoque::VincularChavePassagem(q, Empresa_Codigo, Modelo, Serie, Bilhete);
        q.Open();
        if (!q.Eof()) h.Bloco("CANCELAMENTO", {"Id", "Data", "Hora", "Seccionamento", "Usuário", "Observação"}, q);
    }
    return h.Pacote();
}
