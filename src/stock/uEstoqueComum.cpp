// uEstoqueComum: see the header.
#include "stock/uEstoqueComum.h"

#include "host/uSMContainer.h"

namespace estoque {

std::string SqlEmbalagensIndivisiveis(const TTabelasRemessa& t) {
    const std::string i = t.Item;
    return "SELECT Produto.Codigo, Produto.Descricao, " + i + ".NumeroInicial, " + i + ".NumeroFinal FROM " + i +
           " JOIN Produto ON Produto.Id = " + i + ".Produto_Id JOIN Embalagem ON Embalagem.Id = Produto.Embalagem_Id"
           " WHERE " + i + "." + t.ChaveItem + " = :Id AND NOT Embalagem.Divisivel AND (" + i +
           ".NumeroInicial MOD Embalagem.Quantidade <> 1 OR " + i + ".NumeroFinal MOD Embalagem.Quantidade <> 0)"
           " ORDER BY " + i + ".Id";
}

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

platform::Variant PacoteSeHouverLinhas(std::unique_ptr<platform::Query> q) {
    q->Open();
    if (q->RecordCount() == 0) return {};
    return Servidor().ResultOleVariantQuery(*q);
}

}  // namespace estoque
