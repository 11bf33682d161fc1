// uSMImpressosConsultaPassagem: the filtered ticket search of the point of sale. Every
// filter value is bound; the CPF list is read as quoted CPFs and bound one by one, and the
// dates are read strictly as dd/mm/yyyy.
#include <cctype>
#include <vector>

#include "host/uContextoChamada.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "stock/uSMImpressos.h"

using platform::Variant;

namespace {

// "'123.456.789-00', \"98765432100\"": each item in matching single or double quotes, made of
// digits, dots and dashes.
std::vector<std::string> ListaCPF(const std::string& texto) {
    // Walks the text once with the index i, alternating between an item and what follows it. In
    // "'123.456.789-00', \"98765432100\"" the first quote is at 0 and its match at 15; the comma
    // at 16 moves i to 17, and the next pass skips the blank. Dots and dashes stay in the result,
    // so the query compares each CPF as it was typed.
    std::vector<std::string> r;
    size_t i = 0;
    // Raises in every case, so the code after a failed check may rely on that check, such as fim
    // being a real position when substr uses it.
    const auto recusar = [&] {
        throw platform::Exception("Lista de CPF inválida: informe os CPFs entre aspas, separados por vírgula.");
    };
    while (true) {
        while (i < texto.size() && std::isspace(static_cast<unsigned char>(texto[i]))) ++i;
        // An item is required at the start and again after each comma, so an empty text, a text of
        // blanks and a trailing comma are all refused here.
        if (i >= texto.size() || (texto[i] != '\'' && texto[i] != '"')) recusar();
        const char aspas = texto[i++];
        // Looks for the same quote character that opened the item; a single quote cannot be closed
        // by a double one.
        const size_t fim = texto.find(aspas, i);
        // fim == i means two quotes with nothing between them, which is refused like a quote left
        // open.
        if (fim == std::string::npos || fim == i) recusar();
        const std::string cpf = texto.substr(i, fim - i);
        for (char c : cpf)
            if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-') recusar();
        r.push_back(cpf);
        i = fim + 1;
        while (i < texto.size() && std::isspace(static_cast<unsigned char>(texto[i]))) ++i;
        // The only way out with a result: the text must end right after an item and its trailing
        // blanks.
        if (i == texto.size()) return r;
        if (texto[i] != ',') recusar();
        ++i;
    }
}

// dd/mm/yyyy, a real date, as yyyy-mm-dd.
std::string Data(const std::string& campo, const std::string& v) {
    int d = 0, m = 0, a = 0;
    bool ok = v.size() == 10 && v[2] == '/' && v[5] == '/';
    // The size test in ok comes first and short-circuits, so v[i] is not read when the text is
    // shorter than ten characters.
    for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u}) ok = ok && std::isdigit(static_cast<unsigned char>(v[i]));
    // The digits are known to be digits by now, so stoi cannot raise an error of its own.
    if (ok) {
        d = std::stoi(v.substr(0, 2));
        m = std::stoi(v.substr(3, 2));
        a = std::stoi(v.substr(6, 4));
        // February is held with 29 days and lowered to 28 below for common years: 29/02/2024 gives
        // 2024-02-29, while 29/02/2023 is refused.
        static const int dias[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool bissexto = (a % 4 == 0 && a % 100 != 0) || a % 400 == 0;
        // The month range must be tested before dias[m - 1], which would otherwise read outside
        // the table for month 00 or 13.
        ok = m >= 1 && m <= 12 && d >= 1 && d <= (m == 2 && !bissexto ? 28 : dias[m - 1]) && a >= 1;
    }
    if (!ok) throw platform::Exception("Data inválida em " + campo + ": \"" + v + "\" (use dd/mm/aaaa).");
    return v.substr(6, 4) + "-" + v.substr(3, 2) + "-" + v.substr(0, 2);
}

// When the state of either end is unknown the comparison is NULL and IF falls to 'Federal'. The
// column and the filter share this text, so a row shows the value it was filtered by.
constexpr const char* kLinhaTipo = "IF(UFEmb.Sigla = UFDes.Sigla, 'Estadual', 'Federal')";
// Every other combination gives 'Sul', including a ticket whose line is not found.
constexpr const char* kViagemSentido =
    "IF((Linha.Sentido = 'Norte' AND Passagem.Sentido = '1') OR (Linha.Sentido = 'Sul' AND Passagem.Sentido = '2'), "
    "'Norte', 'Sul')";
// The CPF of the complement's passenger wins; the one of its person is used only when the first is
// NULL.
constexpr const char* kCPF = "COALESCE(PessoaPassageiro.CPF, PessoaFisica.CPF)";

// A missing name shows as '?', but a missing agency row makes the whole CONCAT NULL. The alias
// goes into the SQL text itself, so pass only fixed aliases of the query.
std::string Local(const char* alias) {
    return std::string("CONCAT(") + alias + ".Codigo, ' - ', IFNULL(" + alias + ".Nome, '?'))";
}

}  // namespace

Variant TSMImpressos::ConsultarPassagem(TConsultaPassagem& f) {
    // The conditions in their order, each with its bound values.
    std::vector<std::pair<std::string, std::vector<std::string>>> condicoes;
    // Each condition must carry as many ? markers as it has values, since the two are matched by
    // position later.
    auto se = [&](const std::string& valor, const std::string& condicao, std::vector<std::string> valores) {
        if (!valor.empty()) condicoes.push_back({condicao, std::move(valores)});
    };
    // Built apart from se because the number of markers follows the list: two CPFs give "IN (?,
    // ?)".
    if (!f.Passageiro_CPF.empty()) {
        const std::vector<std::string> cpfs = ListaCPF(f.Passageiro_CPF);
        std::string lista;
        for (size_t i = 0; i < cpfs.size(); ++i) lista += i ? ", ?" : "?";
        condicoes.push_back({std::string(kCPF) + " IN (" + lista + ")", cpfs});
    }
    se(f.Empresa_Codigo, "Passagem.Codigo = ?", {f.Empresa_Codigo});
    // Model and series are blank-filled on the left to 10 and 5 characters, while company and
    // ticket number are compared exactly as given.
    se(f.Modelo_Codigo, "Passagem.Modelo = LPAD(?, 10, ' ')", {f.Modelo_Codigo});
    se(f.Serie_Codigo, "Passagem.Serie = LPAD(?, 5, ' ')", {f.Serie_Codigo});
    se(f.Bilhete, "Passagem.Bilhete = ?", {f.Bilhete});
    se(f.Agencia_Codigo, "Agencia.Codigo = ?", {f.Agencia_Codigo});
    se(f.PoltronaInicial, "Passagem.Poltrona >= ?", {f.PoltronaInicial});
    se(f.PoltronaFinal, "Passagem.Poltrona <= ?", {f.PoltronaFinal});
    se(f.Linha_Codigo, "Passagem.CodLin = ?", {f.Linha_Codigo});
    se(f.Linha_Tipo, std::string(kLinhaTipo) + " = ?", {f.Linha_Tipo});
    // This table is reached through a left join on the line, so the filter also drops tickets
    // without a line.
    se(f.EmpresaViajou_Codigo, "EmpresaViajou.Codigo = ?", {f.EmpresaViajou_Codigo});
    se(f.HoraSaida, "Passagem.HorInic = ?", {f.HoraSaida});
    se(f.Sentido, "Passagem.Sentido = ?", {f.Sentido});
    se(f.Viagem_Sentido, std::string(kViagemSentido) + " = ?", {f.Viagem_Sentido});
    se(f.PoderConcedente_Id, "Linha.PoderConcedente_Id = ?", {f.PoderConcedente_Id});
    // Several vehicle types share one category: a join would list a ticket once per type.
    se(f.TipoVeiculo_Id,
       "EXISTS (SELECT 1 FROM TipoVeiculo WHERE TipoVeiculo.CategoriaSAT = Passagem.Categ AND TipoVeiculo.Id = ?)",
       {f.TipoVeiculo_Id});
    // The field name goes into the error text, and a bad date stops the search before any query is
    // run.
    auto data = [&](const std::string& campo, const std::string& v, const char* condicao) {
        if (!v.empty()) condicoes.push_back({condicao, {Data(campo, v)}});
    };
    data("DataVendaInicial", f.DataVendaInicial, "Passagem.Venda >= ?");
    data("DataVendaFinal", f.DataVendaFinal, "Passagem.Venda <= ?");
    data("DataSaidaInicial", f.DataSaidaInicial, "Passagem.Saida >= ?");
    data("DataSaidaFinal", f.DataSaidaFinal, "Passagem.Saida <= ?");
    data("DataViagemInicial", f.DataViagemInicial, "Passagem.Viagem >= ?");
    data("DataViagemFinal", f.DataViagemFinal, "Passagem.Viagem <= ?");
    // The % is joined on in SQL, so the typed name remains a bound value.
    se(f.Passageiro_NomeComecado, "Passagem.NomePass LIKE CONCAT(?, '%')", {f.Passageiro_NomeComecado});
    se(f.Passageiro_NomeContendo, "Passagem.NomePass LIKE CONCAT('%', ?, '%')", {f.Passageiro_NomeContendo});
    // Without a filter the search would list the whole ticket table.
    if (condicoes.empty()) throw platform::Exception("Informe ao menos um filtro para a consulta.");

    std::string where;
    std::vector<std::string> valores;
    for (auto& [c, v] : condicoes) {
        where += (where.empty() ? "" : " AND ") + c;
        // Values are appended in the same order as their conditions, which keeps the k-th marker
        // paired with the k-th value.
        valores.insert(valores.end(), v.begin(), v.end());
    }
    // Positional markers become named parameters in order.
    std::string sqlWhere;
    // With two CPFs and a company the text becomes "IN (:P0, :P1) AND Passagem.Codigo = :P2".
    // Every ? counts as a marker, so a condition must not contain a literal one; the '?' written
    // by Local is outside this text.
    size_t n = 0;
    for (char ch : where) {
        if (ch == '?') sqlWhere += ":P" + std::to_string(n++);
        else sqlWhere += ch;
    }
    // The inner join leaves out tickets without a complement, while the left joins keep those
    // lacking an agency, place or line. Boarding and alighting places fall back to origin and
    // destination when NULL, and Seguro adds the fare of the first type 11 linked ticket to the
    // ticket's own insurance.
    const std::string sql =
        std::string("SELECT Passagem.Id, Passagem.Codigo AS Empresa_Codigo, TRIM(Passagem.Modelo) AS Modelo_Codigo, "
                    "TRIM(Passagem.Serie) AS Serie_Codigo, Passagem.Bilhete, ") +
        Local("Agencia") + " AS Agencia, " + Local("Origem") + " AS Origem, " + Local("Destino") + " AS Destino, " +
        Local("Embarque") + " AS Embarque, " + Local("Desembarque") +
        " AS Desembarque, Passagem.CodLin AS Linha_Codigo, " + kLinhaTipo + " AS Linha_Tipo, " + kViagemSentido +
        " AS Viagem_Sentido, Passagem.Venda AS DataVenda, Passagem.Viagem AS DataViagem, Passagem.Tarifa, "
        "IFNULL(Passagem.Seguro, 0) + IFNULL((SELECT S.Tarifa FROM PassagemVinculo V JOIN DaRod.MSGPA50 S ON S.Id = "
        "V.Passagem_Id_Vinculada WHERE V.Passagem_Id_Principal = Passagem.Id AND V.Tipo = 11 ORDER BY V.Id LIMIT 1), "
        "0) AS Seguro, Passagem.TaxaEmb, Passagem.Balsa, Passagem.Pedagio, Passagem.ExcBag, "
        "IFNULL(Complemento.IntermediacaoValor, 0) AS IntermediacaoValor, IFNULL(Complemento.TaxaServicoValor, 0) AS "
        "TaxaServicoValor, Passagem.Poltrona, Passagem.TipoBilh AS TipoBilhete, CASE Passagem.SitBilh WHEN 'N' THEN "
        "'Normal' WHEN 'C' THEN 'Cancelada' WHEN 'D' THEN 'Devolvida' WHEN 'S' THEN 'Substituída' WHEN 'E' THEN "
        "'Emitida' ELSE Passagem.SitBilh END AS Situacao, IFNULL(MSATA18.cDescri, Passagem.CodOAg) AS TipoRMD, "
        "Passagem.NomePass AS Passageiro_Nome, Passagem.Fone AS Passageiro_Telefone, Passagem.NumDoc AS "
        "Passageiro_NumDoc, Passagem.OrgExp AS Passageiro_OrgExp, " + kCPF +
        " AS Passageiro_CPF FROM DaRod.MSGPA50 AS Passagem JOIN DaRod.MSGPA50Complemento AS Complemento ON "
        "Complemento.MSGPA50_Id = Passagem.Id LEFT JOIN PessoaPassageiro ON PessoaPassageiro.Id = "
        "Complemento.Passageiro_Id LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Complemento.Pessoa_Id LEFT JOIN "
        "DaRod.MSATA18 ON MSATA18.cCodAg = Passagem.CodOAg "
        "LEFT JOIN Seccionamento Agencia ON Agencia.Codigo = Passagem.CodAgExt "
        "LEFT JOIN Seccionamento Origem ON Origem.Codigo = Passagem.CodOrig "
        "LEFT JOIN Seccionamento Destino ON Destino.Codigo = Passagem.CodDes "
        "LEFT JOIN Seccionamento Embarque ON Embarque.Codigo = IFNULL(Passagem.CodEmb, Passagem.CodOrig) "
        "LEFT JOIN Seccionamento Desembarque ON Desembarque.Codigo = IFNULL(Passagem.Desemb, Passagem.CodDes) "
        "LEFT JOIN Localidade LocEmb ON LocEmb.Id = Embarque.Localidade_Id LEFT JOIN Uf UFEmb ON UFEmb.Id = "
        "LocEmb.Uf_Id LEFT JOIN Localidade LocDes ON LocDes.Id = Desembarque.Localidade_Id LEFT JOIN Uf UFDes ON "
        "UFDes.Id = LocDes.Uf_Id LEFT JOIN Linha ON Linha.Codigo = Passagem.CodLin LEFT JOIN PessoaEmpresa AS "
        "EmpresaViajou ON EmpresaViajou.Pessoa_Id = Linha.Pessoa_Id WHERE " +
        sqlWhere + " ORDER BY Passagem.Codigo, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete";
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    q.SetSQL(sql);
    // Rebuilds the names P0, P1 and so on, counting from 0 as the conversion above does.
    for (size_t i = 0; i < valores.size(); ++i) q.ParamByName("P" + std::to_string(i)).SetAsString(valores[i]);
    q.Open();
    // Tested before the rows are packed, so a search without matches ends in this message and not
    // in an empty packet.
    if (q.Eof()) throw platform::Exception("Nenhum registro encontrado.");
    return ContextoDe(*this).ResultOleVariantQuery(q);
}
