// Ticket look-ups of the point of sale over TCP: the detail from the database procedure
// and the ticket's history with its refund slip or cancelling write-off.
#include <string>
#include <vector>

#include "stock/EstoqueTeste.h"

namespace estoquetest {
namespace {

// Fixture for the look-up tests. Four of them insert their own rows with direct SQL, register the
// matching deletes in Limpeza, call the server method and compare the returned packet as text. The
// last one reads the demo data over REST and inserts nothing. The string passed to EstoqueTest is
// the server module that the method names belong to.
class ConsultaPassagemTest : public EstoqueTest {
protected:
    ConsultaPassagemTest() : EstoqueTest("TSMImpressos") {}
};

// The key is stored padded (company '00001', model 10 wide, series 5 wide, number 10 digits),
// while the call passes model and series unpadded and, in one case, the short "1" and "5". Both
// spellings must find the same row, so the padding is the server's job and not the caller's.
TEST_F(ConsultaPassagemTest, TheTicketDetailComesFromTheDatabaseProcedureWithTheCallersValuesBound) {
    const TProdutoTeste p = NovoProduto(10);
    // TaxaEmb is null on purpose. The expected total is 40.00 + 1.50 = 41,5, so a null part has to
    // count as zero instead of turning the whole sum null. The stored state 'D' must come back as
    // the word Devolvida.
    const int32_t id = Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, SitBilh, NomePass, Tarifa, "
                               "Seguro, TaxaEmb) VALUES ('00001', LPAD('" + p.Modelo + "', 10, ' '), LPAD('" + p.Serie +
                               "', 5, ' '), '0000000005', 'D', 'Detalhe', 40.00, 1.50, NULL)");
    Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(id));
    struct Caso {
        const char* nome;
        std::string empresa, bilhete;
        std::string linhas;  // "Id|Situacao|Total;" of each row
    };
    const std::string achado = std::to_string(id) + "|Devolvida|41,5;";
    // The last case carries quotes and an OR inside the ticket number. Bound as a value it equals
    // no stored number, so the answer is empty; pasted into the SQL text it would change the
    // condition and could bring the row back.
    const Caso casos[] = {
        {"valores sem preenchimento", "1", "5", achado},
        {"valores como gravados", "00001", "0000000005", achado},
        {"outro número", "1", "6", ""},
        {"aspas no valor", "1", "5') OR ('1' = '1", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Texto writes the named columns joined by "|" and ends a row with ";", with a decimal
        // comma in numbers. An answer without rows is therefore the empty string, which is what
        // the two cases without a match expect.
        EXPECT_EQ(Texto(PacoteDe(Chamar("BuscarPassagemDetalhada", {c.empresa, p.Modelo, p.Serie, c.bilhete})),
                        {"Id", "Situacao", "Total"}),
                  c.linhas);
    }
    // A database error reaches the caller inside the method's own prefix.
    const std::string erro = Erro("BuscarPassagemDetalhada", {"1", p.Modelo, p.Serie, std::string(40, '9')});
    // The forty-digit ticket number is what provokes the error. Just the start of the message is
    // compared, so the wording that follows the prefix is left open; on a mismatch the whole text
    // is printed.
    EXPECT_EQ(erro.rfind("390 BuscarPassagemDetalhada - ", 0), 0u) << erro;
}

// The block added after the history lines is chosen by the state the caller passes, not by one
// stored on the ticket. That lets one ticket, number 7, have both a refund slip and a write-off
// and be asked for under several states.
TEST_F(ConsultaPassagemTest, TheTicketHistoryAddsTheRefundSlipOrTheCancellingWriteOffByState) {
    const TProdutoTeste p = NovoProduto(10);
    const std::string chave = "'00001', LPAD('" + p.Modelo + "', 10, ' '), LPAD('" + p.Serie + "', 5, ' '), '0000000007'";
    // Stored out of order, the first one padded with blanks.
    for (const char* linha : {"'02', 'Reimpressa'", "'01', '   Vendida na agência   '"})
        Inserir("INSERT INTO DaROD.MSATA63 (cCodigo, cMod, cSerie, cBilhet, cOrdem, mOp) VALUES (" + chave + ", " + linha +
                ")");
    Limpeza.Primeiro("DELETE FROM DaROD.MSATA63 WHERE cMod = LPAD('" + p.Modelo + "', 10, ' ')");

    // A confirmed refund slip and a later one never confirmed.
    auto guia = [&](int confirmada, const std::string& passageiro) {
        // The slip's texts are stored in lower case while the expected block has them in upper
        // case, accented letters included. The item below keeps model and series without padding,
        // although the history rows have them padded, so the look-up has to match both forms of
        // the key.
        const int32_t d = Inserir("INSERT INTO DaROD.DevolvePassagem (Guia, DataDevolucao, Confirmada, Passageiro, "
                                  "Endereco, Bairro, Localidade, UF, RG, OrgExp, Telefone, Operador, Agencia) VALUES "
                                  "('G-77', '2026-03-04', " + std::to_string(confirmada) + ", '" + passageiro +
                                  "', 'rua das flores, 10', 'centro', 'recife', 'pe', '1234567', 'ssp', '8133334444', "
                                  "'Z9', '0001')");
        Inserir("INSERT INTO DaROD.DevolvePassagemItem (DevolvePassagem_Id, Empresa, Modelo, Serie, Bilhete) VALUES (" +
                std::to_string(d) + ", '00001', '" + p.Modelo + "', '" + p.Serie + "', '0000000007')");
        Limpeza.Primeiro("DELETE FROM DaROD.DevolvePassagemItem WHERE DevolvePassagem_Id = " + std::to_string(d));
        Limpeza.Primeiro("DELETE FROM DaROD.DevolvePassagem WHERE Id = " + std::to_string(d));
        return d;
    };
    const int32_t devolucao = guia(1, "joão da silva");
    // This slip is inserted second and so gets the higher id. A look-up that took the newest slip
    // without testing Confirmada would show this passenger and this id, and the DEVOLVIDA cases
    // would fail.
    guia(0, "outro passageiro");

    // A confirmed write-off of forms 5..9 and a later one of 7 that was reversed.
    auto baixa = [&](int ini, int fim, const std::string& obs, const std::string& hora, bool estornada) {
        // Writes a confirmed write-off in the parts the look-up joins: the header, an item with a
        // range of form numbers, the audit entry of its confirmation and, when estornada is set,
        // the reversal row. It returns the header's id, which the expected block prints.
        const int32_t b = Inserir("INSERT INTO VRK.BaixaEstoque (Seccionamento_Id, DataBaixa, HoraBaixa, Confirmada, Obs, "
                                  "Motivo) VALUES (1, '2026-03-05', '" + hora + "', 1, '" + obs + "', 'Cancelamento')");
        Limpeza.Primeiro("DELETE FROM VRK.BaixaEstoque WHERE Id = " + std::to_string(b));
        Inserir("INSERT INTO VRK.BaixaEstoqueItem (BaixaEstoque_Id, Produto_Id, NumeroInicial, NumeroFinal) VALUES (" +
                std::to_string(b) + ", " + std::to_string(p.Id) + ", " + std::to_string(ini) + ", " +
                std::to_string(fim) + ")");
        Limpeza.Primeiro("DELETE FROM VRK.BaixaEstoqueItem WHERE BaixaEstoque_Id = " + std::to_string(b));
        // The header is inserted without a user. This audit entry, Confirmada set to '1', is the
        // row that ties kUsuario to the write-off, and the cancelling block has a user line to
        // fill.
        Inserir("INSERT INTO Historico.Historico (Operacao, Entidade, Chave, Atributo, Valor, DataOperacao, HoraOperacao, "
                "Usuario) VALUES ('Alteração', 'BaixaEstoque', " + std::to_string(b) + ", 'Confirmada', '1', "
                "'2026-03-05', '" + hora + "', " + std::to_string(kUsuario) + ")");
        Limpeza.Primeiro("DELETE FROM Historico.Historico WHERE Entidade = 'BaixaEstoque' AND Chave = " +
                         std::to_string(b));
        if (estornada) {
            Inserir("INSERT INTO VRK.EstornoBaixaEstoque (BaixaEstoque_Id) VALUES (" + std::to_string(b) + ")");
            Limpeza.Primeiro("DELETE FROM VRK.EstornoBaixaEstoque WHERE BaixaEstoque_Id = " + std::to_string(b));
        }
        return b;
    };
    // The range 5..9 covers tickets 6 and 7 but not 10, which is why the case for ticket 10
    // expects no block. The second write-off covers 7 as well and is an hour later, so without the
    // reversal check it would be the more recent match.
    const int32_t cancelamento = baixa(5, 9, "Forma rasgada", "10:00:00", false);
    baixa(7, 7, "Estornada depois", "11:00:00", true);

    const std::string separador(65, '-');
    // The rows were inserted as '02' then '01', with blanks around the text of '01'. The expected
    // text has them in cOrdem order and trimmed, with a separator between the two lines and none
    // after the last.
    const std::string linhas = "Vendida na agência\n" + separador + "\nReimpressa\n";
    // Labels are filled with dots to 15 characters before the colon. The stored date 2026-03-04
    // appears as 04/03/2026, Localidade is joined to UF with a slash, RG to OrgExp with a blank,
    // and the agency code 0001 is completed with its name.
    const std::string blocoDevolucao =
        "DEVOLUÇÃO\nId.............: " + std::to_string(devolucao) +
        "\nNº da guia.....: G-77\nData devolução.: 04/03/2026\nPassageiro.....: JOÃO DA SILVA\n"
        "Endereço.......: RUA DAS FLORES, 10\nBairro.........: CENTRO\nLocalidade.....: RECIFE/PE\n"
        "RG.............: 1234567 SSP\nTelefone.......: 8133334444\nOperador.......: Z9\n"
        "Agência........: 0001 - AGÊNCIA CENTRAL\n";
    // Unlike the refund block, the observation keeps the case it was stored in. The id and the
    // hour 10:00:00 show that the write-off that was not reversed was chosen.
    const std::string blocoCancelamento =
        "CANCELAMENTO\nId.............: " + std::to_string(cancelamento) +
        "\nData...........: 05/03/2026\nHora...........: 10:00:00\nSeccionamento..: 0001 - Agência Central\n"
        "Usuário........: 0001 - Operador de Demonstração\nObservação.....: Forma rasgada\n";
    struct Caso {
        const char* situacao;
        std::string bilhete, texto;
    };
    // The state is matched whatever its case, as "devolvida" and "Cancelada" show. NORMAL gives
    // just the history, though both blocks exist for ticket 7. Ticket 6 has no refund item, so
    // DEVOLVIDA finds nothing, while the write-off range does include it.
    const Caso casos[] = {
        {"NORMAL", "7", linhas},
        {"devolvida", "7", linhas + separador + "\n" + blocoDevolucao},
        {"DEVOLVIDA", "0000000007", linhas + separador + "\n" + blocoDevolucao},
        {"Cancelada", "7", linhas + separador + "\n" + blocoCancelamento},
        // Form 6 has no history lines: the block opens the table without a separator.
        {"CANCELADA", "6", blocoCancelamento},
        {"DEVOLVIDA", "6", ""},
        {"CANCELADA", "10", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.situacao) + " " + c.bilhete);
        auto pacote = PacoteDe(Chamar("BuscarHistorico", {"00001", p.Modelo, p.Serie, c.bilhete, c.situacao}));
        ASSERT_TRUE(pacote);
        std::string texto;
        // Joining the rows with a line feed compares the text as a whole, so it does not matter
        // whether a block arrives as one row or as one row per line.
        for (size_t i = 0; i < pacote->RowCount(); ++i) texto += pacote->Value(i, "Historico").AsString() + "\n";
        EXPECT_EQ(texto, c.texto);
    }
}

TEST_F(ConsultaPassagemTest, TheDiscountListJoinsAgencyDiscountsCouponsAndRemovableItemsOfThatTicketOnly) {
    const TProdutoTeste p = NovoProduto(10);
    const std::string modelo = Valor("SELECT LPAD('" + p.Modelo + "', 10, ' ')");
    const std::string serie = Valor("SELECT LPAD('" + p.Serie + "', 5, ' ')");
    const std::string chave = "'00001', '" + modelo + "', '" + serie + "', '0000000009'";
    const int32_t passagem = Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, SitBilh) VALUES (" +
                                     chave + ", 'N')");
    Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(passagem));
    const int32_t agencia = Inserir("INSERT INTO DaROD.DescontoAgencia (Empresa, Modelo, Serie, Bilhete, Valor, "
                                    "TipoDesconto, NumeroRecibo, Agencia, Funcionario, CodAutorizou, NomeAutorizou) "
                                    "VALUES (" + chave + ", 5.00, 1, 555, '0001', 'Z7', 'G1', 'Gerente')");
    Limpeza.Primeiro("DELETE FROM DaROD.DescontoAgencia WHERE Id = " + std::to_string(agencia));
    const std::string codigo = CodigoUnico("CUP", 12);
    const int32_t cupom = Inserir("INSERT INTO VRK.CupomDesconto (Cupom, TipoDesconto, Seccionamento_Id, Usuario_Id) "
                                  "VALUES ('" + codigo + "', 1, 1, " + std::to_string(kUsuario) + ")");
    Limpeza.Primeiro("DELETE FROM VRK.CupomDesconto WHERE Id = " + std::to_string(cupom));
    Inserir("INSERT INTO VRK.CupomDescontoItem (CupomDesconto_Id, MSGPA50_Id, DataHoraRegistro) VALUES (" +
            std::to_string(cupom) + ", " + std::to_string(passagem) + ", '2026-03-06 08:30:00')");
    Limpeza.Primeiro("DELETE FROM VRK.CupomDescontoItem WHERE CupomDesconto_Id = " + std::to_string(cupom));
    Inserir("INSERT INTO DaROD.DescontoLiquido (MSGPA50_Id, ValorDesconto) VALUES (" + std::to_string(passagem) +
            ", 3.00)");
    Limpeza.Primeiro("DELETE FROM DaROD.DescontoLiquido WHERE MSGPA50_Id = " + std::to_string(passagem));
    const int32_t desconto = Inserir("INSERT INTO DaROD.Desconto (Agencia, UsuarioSAT, DataGravacao, HoraGravacao) "
                                     "VALUES ('0001', 'Q8', '2026-03-06', '09:00:00')");
    Limpeza.Primeiro("DELETE FROM DaROD.Desconto WHERE Id = " + std::to_string(desconto));
    // Both items hang from the same Desconto header, which supplies agency '0001' and user 'Q8'.
    // itens[0] belongs to ticket 9 and itens[1] to ticket 10; a filter on the header alone would
    // mix the two.
    std::vector<int32_t> itens;
    for (const char* bilhete : {"0000000009", "0000000010"}) {
        itens.push_back(Inserir("INSERT INTO DaROD.DescontoItem (Desconto_Id, Empresa, Modelo, Serie, Bilhete, Tipo, "
                                "ValorDesconto) VALUES (" + std::to_string(desconto) + ", '00001', '" + modelo + "', '" +
                                serie + "', '" + bilhete + "', 'Recurso', 2.50)"));
        Limpeza.Primeiro("DELETE FROM DaROD.DescontoItem WHERE Id = " + std::to_string(itens.back()));
    }

    // Three sources make three rows. The agency discount shows its receipt 555 and cannot be
    // removed. The net discount of 3.00 puts the coupon's id in NumeroRecibo and its code beside
    // it. The item is the one with PodeExcluir 1 and shows its own id, which a caller needs to
    // remove it.
    const std::string daPassagem =
        "0|1|1|555||5|0001|Z7|G1 - Gerente;0|1|Líquida|" + std::to_string(cupom) + "|" + codigo +
        "|3|0001|" + std::to_string(kUsuario) + " - Operador de Demonstração|;1|1|Recurso|" +
        std::to_string(itens[0]) + "|" + codigo + "|2,5|0001|Q8|;";
    struct Caso {
        const char* nome;
        std::string bilhete, linhas;
    };
    const Caso casos[] = {
        {"número como gravado", "0000000009", daPassagem},
        {"número sem zeros", "9", daPassagem},
        // Ticket 10 has no ticket row nor coupon: only its own removable item.
        {"outro bilhete", "10", "1|1|Recurso|" + std::to_string(itens[1]) + "||2,5|0001|Q8|;"},
        {"bilhete sem descontos", "11", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Texto(PacoteDe(Chamar("BuscarDesconto", {"00001", modelo, serie, c.bilhete})),
                        {"PodeExcluir", "PorValor", "TipoDesconto", "NumeroRecibo", "CupomDesconto", "Desconto",
                         "Agencia", "Funcionario", "AutorizadoPor"}),
                  c.linhas);
    }
}

// The sale holds forms 3 and 4, whose tickets differ in Sentido ("2" and "1"). The expected row
// has the id of the second ticket and "Ida", so taking the first item, or answering one row per
// item, would fail.
TEST_F(ConsultaPassagemTest, TheSaleDetailIsTheTicketOfItsLastFormItem) {
    const TProdutoTeste p = NovoProduto(10);
    Formas(p, 3, 4);
    const int32_t venda = Inserir("INSERT INTO VRK.Venda (Confirmada) VALUES (1)");
    Limpeza.push_back("DELETE FROM VRK.Venda WHERE Id = " + std::to_string(venda));
    std::vector<int32_t> bilhetes;
    for (int n : {3, 4}) {
        bilhetes.push_back(Inserir(
            "INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, SitBilh, Sentido, CodOrig, CodDes, Balsa, "
            "Pedagio) VALUES ('00001', LPAD('" + p.Modelo + "', 10, ' '), LPAD('" + p.Serie + "', 5, ' '), LPAD('" +
            std::to_string(n) + "', 10, '0'), 'N', '" + (n == 3 ? "2" : "1") + "', '0001', '0045', 1.00, NULL)"));
        Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(bilhetes.back()));
        // The form's id is found by product and number, so Formas must have created forms 3 and 4
        // first. With no matching form this INSERT ... SELECT would add no item and raise no
        // error.
        Inserir("INSERT INTO VRK.VendaItem (Venda_Id, ProdutoIndividual_Id) SELECT " + std::to_string(venda) +
                ", Id FROM VRK.ProdutoIndividual WHERE Produto_Id = " + std::to_string(p.Id) + " AND Numero = " +
                std::to_string(n));
    }
    Limpeza.Primeiro("DELETE FROM VRK.VendaItem WHERE Venda_Id = " + std::to_string(venda));
    const int32_t desconto = Inserir("INSERT INTO DaROD.Desconto (Agencia) VALUES ('0001')");
    Limpeza.Primeiro("DELETE FROM DaROD.Desconto WHERE Id = " + std::to_string(desconto));
    std::vector<int32_t> itens;
    // Items of one kind are added up: Recurso 2.00 + 0.50 gives 2,5, and Limite stays 1,25. No
    // Efetivo item exists, so that column must be 0 and not null. DescontoItem_Id is expected to
    // be the first item's id.
    for (const char* item : {"'Recurso', 2.00", "'Recurso', 0.50", "'Limite', 1.25"}) {
        itens.push_back(Inserir("INSERT INTO DaROD.DescontoItem (Desconto_Id, Empresa, Modelo, Serie, Bilhete, Tipo, "
                                "ValorDesconto) VALUES (" + std::to_string(desconto) + ", '00001', LPAD('" + p.Modelo +
                                "', 10, ' '), LPAD('" + p.Serie + "', 5, ' '), '0000000004', " + item + ")"));
        Limpeza.Primeiro("DELETE FROM DaROD.DescontoItem WHERE Id = " + std::to_string(itens.back()));
    }

    auto pacote = PacoteDe(Chamar("BuscarPassagemDetalhadaVenda", {venda}));
    ASSERT_TRUE(pacote);
    EXPECT_EQ(Texto(pacote, {"Id", "Descricao", "Embarque", "Sentido", "Adicional", "DescontoRecurso", "DescontoLimite",
                             "DescontoEfetivo", "DescontoItem_Id"}),
              std::to_string(bilhetes[1]) + "|Agência Central x Agência Campinas|0001-Agência Central|Ida|1|2,5|1,25|0|" +
                  std::to_string(itens[0]) + ";");

    // A sale without form items answers no row, with the same columns.
    const int32_t vazia = Inserir("INSERT INTO VRK.Venda (Confirmada) VALUES (1)");
    Limpeza.push_back("DELETE FROM VRK.Venda WHERE Id = " + std::to_string(vazia));
    auto nenhuma = PacoteDe(Chamar("BuscarPassagemDetalhadaVenda", {vazia}));
    ASSERT_TRUE(nenhuma);
    EXPECT_EQ(nenhuma->RowCount(), 0u);
    // Just the number of columns is compared with the filled answer, so a renamed column would not
    // be noticed here.
    EXPECT_EQ(nenhuma->Fields().size(), pacote->Fields().size());
}

// The demo refunded and cancelled tickets show their blocks over REST.
TEST_F(ConsultaPassagemTest, TheDemoRefundedAndCancelledTicketsShowTheirBlocksOverRest) {
    struct Caso {
        const char* caminho;
        std::vector<std::string> textos;
    };
    // The path segments follow the argument order of the TCP call: company, model, series, ticket,
    // state. The state is again given in mixed case.
    const Caso casos[] = {
        {"BuscarHistorico/00001/EST62/62/95/devolvida",
         {"Devolvida na agência 0001", "DEVOLUÇÃO", "Localidade.....: CAMPINAS/SP"}},
        {"BuscarHistorico/00001/EST62/62/96/Cancelada",
         {"Vendida na agência 0001 em 04/02/2026", "CANCELAMENTO", "Id.............: 63501",
          "Observação.....: Cancelada a pedido do passageiro"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caminho);
        const auto r = Rest(c.caminho);
        EXPECT_EQ(r.Status, 200) << r.Corpo;
        for (const std::string& texto : c.textos)
            EXPECT_NE(r.Corpo.find(texto), std::string::npos) << texto << "\n" << r.Corpo;
    }
}

}  // namespace
}  // namespace estoquetest
