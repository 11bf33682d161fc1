// uListaDeProdutos: the product list of register P2 (see uListaDeProdutos.h).
#include "pafecf/uListaDeProdutos.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/KaUtils.h"
#include "base/uTipo_Tarifa.h"
#include "host/uDadosReferencia.h"
#include "host/uLogArquivo.h"
#include "pafecf/uPAFECFComum.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "pricing/uTarifaCalculo.h"

namespace fs = std::filesystem;

namespace pafecf {

// Named: the library is built in unity batches.
namespace listaprodutos {

// A code that may name a file: letters and digits only.
bool CodigoSeguro(const std::string& s) {
    // An empty string passes, so a caller that needs a value must test for that itself. Ten
    // characters is also the size of the line and section code fields.
    if (s.size() > 10) return false;
    // Explicit ASCII ranges do not depend on the locale: the bytes of "é" are refused, and so are
    // dots and slashes.
    for (unsigned char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

// Changes ASCII letters only, leaving the bytes of accented letters as they are.
std::string Maiusculas(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// A text cut to the field's size in characters (never inside a UTF-8 sequence).
std::string Cortar(const std::string& texto, int tamanho) {
    // A text never has more characters than bytes, so one that fits in bytes needs no decoding.
    // "São" has 4 bytes and 3 characters: for size 3 it is decoded, found to fit and returned
    // whole.
    if (texto.size() <= size_t(tamanho)) return texto;
    std::u32string u = platform::Utf8Decode(texto);
    if (u.size() <= size_t(tamanho)) return texto;
    u.resize(size_t(tamanho));
    return platform::Utf8Encode(u);
}

platform::PacketField Texto(const char* nome, int tamanho) {
    platform::PacketField f;
    f.Name = nome;
    f.Type = platform::FieldType::String;
    f.Size = tamanho;
    return f;
}

platform::PacketField DoTipo(const char* nome, platform::FieldType tipo) {
    platform::PacketField f;
    f.Name = nome;
    f.Type = tipo;
    return f;
}

std::vector<platform::PacketField> Campos(TipoListaProdutos tipo) {
    using platform::FieldType;
    // The order is a contract with Construir, which fills its rows by position: twelve values
    // here, and two more at the end for BPe.
    std::vector<platform::PacketField> c = {
        Texto("Linha", 10),           Texto("Codigo_Origem", 10),     Texto("Codigo_Destino", 10),
        Texto("Codigo_Produto", 14),  Texto("Descricao_Produto", 50), Texto("Unidade", 6),
        DoTipo("Valor", FieldType::Currency), Texto("IAT", 2), Texto("IPPT", 2), Texto("Cod_SitTrib", 2),
        DoTipo("Aliquota", FieldType::Float), Texto("CNPJ", 14),
    };
    if (tipo == TipoListaProdutos::BPe) {
        c.push_back(Texto("CEST", 7));
        c.push_back(Texto("NCM", 8));
    }
    return c;
}

// Parte is a pointer to a member of the fare, so one loop in Construir can read a different amount
// for each product.
struct Produto {
    platform::Currency TTarifaClass::*Parte;
    const char* Codigo;
    const char* Sufixo;
};

// The parts of a fare that become products, in the order they are listed.
const std::vector<Produto>& Produtos(TipoListaProdutos tipo) {
    // The same part has a different code in each list: FSeguro is "125" here and "04" for BPe.
    // FAdicional is listed only here, FPedagio only for BPe. Rows come out in this order, not in
    // code order.
    static const std::vector<Produto> ecf = {
        {&TTarifaClass::FTarifa, "123", " Tarifa"},
        {&TTarifaClass::FSeguro, "125", " Seguro"},
        {&TTarifaClass::FTaxaEmbarque, "124", " Taxa emb."},
        {&TTarifaClass::FAdicional, "126", " Adicional"},
    };
    static const std::vector<Produto> bpe = {
        {&TTarifaClass::FTarifa, "01", " Tarifa"},
        {&TTarifaClass::FPedagio, "02", " Pedágio"},
        {&TTarifaClass::FTaxaEmbarque, "03", " Taxa embarque"},
        {&TTarifaClass::FSeguro, "04", " Seguro"},
    };
    return tipo == TipoListaProdutos::ECF ? ecf : bpe;
}

}  // namespace listaprodutos

using namespace listaprodutos;

// Both codes become part of the file name in Arquivo, so they are checked before the object can be
// used. The state is put in capitals first, so "sp" and "SP" lead to the same file.
TListaDeProdutos::TListaDeProdutos(platform::Connection& leitura, TipoListaProdutos tipo, std::string empresa,
                                   std::string uf)
    : FLeitura(leitura), FTipo(tipo), FEmpresa(std::move(empresa)), FUF(Maiusculas(std::move(uf))) {
    // An empty company code is accepted, an empty state is not.
    if (!CodigoSeguro(FEmpresa))
        throw platform::Exception("Código de empresa inválido para a lista de produtos: \"" + FEmpresa + "\".");
    if (FUF.empty() || !CodigoSeguro(FUF))
        throw platform::Exception("UF inválida para a lista de produtos: \"" + FUF + "\".");
}

// Ler and Gravar both take the name from here, so they always mean the same file. Company "12" and
// state "SP" give registroP2_BPe_12_SP.cds for BPe.
std::string TListaDeProdutos::Arquivo() const {
    return ExeFolder() + "registroP2_" + (FTipo == TipoListaProdutos::ECF ? "ECF" : "BPe") + "_" + FEmpresa + "_" +
           FUF + ".cds";
}

// Returns one row per section of a line. Company is a single named parameter used twice in the
// text, where NULL stands for every company.
std::string TListaDeProdutos::SqlSecoes(TipoListaProdutos tipo) {
    std::string sql =
        "SELECT Linha.Codigo AS Linha, Origem.Codigo AS Origem_Codigo, Origem.Nome AS Origem_Nome, "
        "Destino.Codigo AS Destino_Codigo, Destino.Nome AS Destino_Nome";
    // TipoVeiculo is joined only in the BPe statement, so only there can the category be selected;
    // Construir reads the column under the same condition.
    if (tipo == TipoListaProdutos::BPe) sql += ", TipoVeiculo.CategoriaSAT AS Categoria";
    sql +=
        " FROM Linha JOIN ItinerarioLinha ON ItinerarioLinha.Linha_Id = Linha.Id "
        "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Linha.Pessoa_Id ";
    // The LEFT JOINs keep a section whose start or end is not found, where the BPe statement drops
    // it. The limit counts sections, not products.
    if (tipo == TipoListaProdutos::ECF)
        return sql +
               "LEFT JOIN Seccionamento AS Origem ON Origem.Id = ItinerarioLinha.SeccionamentoInicial_Id "
               "LEFT JOIN Seccionamento AS Destino ON Destino.Id = ItinerarioLinha.SeccionamentoFinal_Id "
               "WHERE (:Empresa IS NULL OR PessoaEmpresa.Codigo = :Empresa) "
               "ORDER BY Linha.Codigo, ItinerarioLinha.Position, ItinerarioLinha.Id LIMIT 30000";
    // Joining Horario repeats a section for each of its timetables, and the GROUP BY brings it
    // back to one row per line and position. Only the five line codes named here are listed;
    // another line needs its code added.
    return sql +
           "JOIN Seccionamento AS Origem ON Origem.Id = ItinerarioLinha.SeccionamentoInicial_Id "
           "JOIN Seccionamento AS Destino ON Destino.Id = ItinerarioLinha.SeccionamentoFinal_Id "
           "JOIN Horario ON Horario.Linha_Id = Linha.Id "
           "JOIN TipoVeiculo ON TipoVeiculo.Id = Horario.TipoVeiculo_Id "
           "WHERE Linha.Situacao = 'Normal' AND Linha.Tipo = 'Rodoviário' "
           "AND Origem.Tipo IN ('Agência', 'Agência Terceirizada') "
           "AND Destino.Tipo IN ('Agência', 'Agência Terceirizada') "
           "AND Linha.Codigo IN ('16037', '16213', '16228', '16150', '16196') "
           "AND (:Empresa IS NULL OR PessoaEmpresa.Codigo = :Empresa) "
           "GROUP BY ItinerarioLinha.Position, Linha.Codigo "
           "ORDER BY Linha.Codigo, ItinerarioLinha.Position";
}

std::shared_ptr<platform::DataPacket> TListaDeProdutos::Ler() const {
    std::ifstream f(Arquivo(), std::ios::binary);
    // A missing file and one that cannot be parsed give the same null, so the caller sees just "no
    // list".
    if (!f) return nullptr;
    std::ostringstream s;
    s << f.rdbuf();
    try {
        return platform::DataPacket::FromXml(s.str());
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Prices each section with the fare service and adds one row per fare part that is not zero. The
// list is built in memory only; Gravar puts it on disk.
std::shared_ptr<platform::DataPacket> TListaDeProdutos::Construir() const {
    auto lista = std::make_shared<platform::DataPacket>(Campos(FTipo));
    const bool bpe = FTipo == TipoListaProdutos::BPe;
    // Read once, because the rate depends only on the state and is repeated in each row.
    const double aliquota = dadosreferencia::AliquotaUF(FLeitura, FUF);

    platform::Query q(&FLeitura);
    q.SetSQL(SqlSecoes(FTipo));
    q.ParamByName("Empresa").SetAsString(FEmpresa);
    q.Open();

    // The fare service keeps nothing between look-ups, so one serves every section.
    TTarifaCalculo tarifas(FLeitura, FLeitura);
    // One request object serves all sections: what is set before the loop stays, and what varies
    // must be assigned again in each pass.
    TTarifaClass entrada;
    entrada.FBuscarLinhaEstadual = true;
    // ECF prices each section with this fixed category, while BPe takes it from the row inside the
    // loop.
    if (!bpe) entrada.FCategoria = "06";
    const std::vector<Produto>& produtos = Produtos(FTipo);
    const std::string unidade = "UN", iat = "T", ippt = "P", sitTrib = "T";

    // Next stands in the loop header so that the continue for a section without a fare still moves
    // to the next row.
    for (; !q.Eof(); q.Next()) {
        const std::string linha = q.FieldByName("Linha").AsString();
        const std::string origem = q.FieldByName("Origem_Codigo").AsString();
        const std::string destino = q.FieldByName("Destino_Codigo").AsString();
        const std::string base = q.FieldByName("Origem_Nome").AsString() + " - " + q.FieldByName("Destino_Nome").AsString();
        entrada.FLinha = linha;
        // Boarding and alighting are set to the ends of the section, so the fare asked for covers
        // all of it.
        entrada.FOrigem = entrada.FEmbarque = origem;
        entrada.FDestino = entrada.FDesembarque = destino;
        if (bpe) entrada.FCategoria = q.FieldByName("Categoria").AsString();
        entrada.FDataOperacao = platform::Now();
        std::unique_ptr<TTarifaClass> tarifa;
        // BuscarTarifa answers false for any failure; the section then has no product.
        if (!tarifas.BuscarTarifa(entrada, tarifa) || !tarifa) continue;
        for (const Produto& p : produtos) {
            const platform::Currency valor = (*tarifa).*p.Parte;
            // A fare with 50.00 in FTarifa, 2.00 in FSeguro and zero elsewhere gives two ECF rows,
            // "123" and "125".
            if (valor == platform::Currency()) continue;
            // The values follow the field order of Campos. The description is cut after the suffix
            // is added: a 45-character section name plus " Tarifa" makes 52 and ends in " Tari".
            // The last value, CNPJ, stays empty.
            std::vector<platform::Variant> v = {
                Cortar(linha, 10), Cortar(origem, 10), Cortar(destino, 10), std::string(p.Codigo),
                Cortar(base + p.Sufixo, 50), unidade, valor, iat, ippt, sitTrib, aliquota, std::string()};
            if (bpe) {
                // CEST and NCM are filled with blanks to their full widths of 7 and 8.
                v.emplace_back(std::string(7, ' '));
                v.emplace_back(std::string(8, ' '));
            }
            lista->AppendRow(std::move(v));
        }
    }
    return lista;
}

// Writes a temporary file and renames it over the final one, so that Ler finds either the old list
// or the new one, never half of one.
void TListaDeProdutos::Gravar(const platform::DataPacket& lista) const {
    // The text is complete before any file is created, so a failure here leaves nothing on disk.
    const std::string xml = lista.ToXml();
    const fs::path destino = Arquivo();
    // A name no other writer uses at the same time, in the same folder (rename stays atomic).
    static std::atomic<unsigned> serie{0};
    fs::path temporario = destino;
    // The process id separates processes and the counter separates threads within one, as in
    // "...cds.tmp4711_1".
    temporario += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(++serie);
    try {
        {
            // The inner block closes the stream before the rename.
            std::ofstream f(temporario, std::ios::binary | std::ios::trunc);
            if (!f) throw platform::Exception("Não foi possível criar o arquivo " + temporario.string());
            f.write(xml.data(), std::streamsize(xml.size()));
            // A full disk may show only when the buffer is written out, so the flush is checked
            // while the old list is still in place.
            if (!f.flush()) throw platform::Exception("Não foi possível gravar o arquivo " + temporario.string());
        }
        std::error_code ec;
        fs::rename(temporario, destino, ec);
        if (ec) throw platform::Exception("Não foi possível gravar o arquivo " + destino.string() + ": " + ec.message());
        // Reached only once the new file stands under its final name.
        logarquivo::Contar(destino.string());
    } catch (...) {
        std::error_code ec;
        // The error code form does not throw, so a failed removal cannot replace the exception
        // being passed on. After a successful rename there is nothing left to remove.
        fs::remove(temporario, ec);
        throw;
    }
}

}  // namespace pafecf
