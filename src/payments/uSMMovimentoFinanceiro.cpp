// uSMMovimentoFinanceiro: see the header.
#include "payments/uSMMovimentoFinanceiro.h"

#include <string>

#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "sales/uVendasTransacao.h"
#include "sales/recording/uMovimentosVenda.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

// A ticket as the lists show it: company code, then model, series and number trimmed.
std::string TextoPassagem(const std::string& p) {
    // CONCAT gives NULL as soon as one part is NULL, so a ticket lacking its series has no text at
    // all. With alias P and the values 12, 'A ', '1 ' and '345' the text is "12 | A | 1 | 345".
    return "CONCAT(" + p + ".Codigo, ' | ', TRIM(" + p + ".Modelo), ' | ', TRIM(" + p + ".Serie), ' | ', TRIM(" + p +
           ".Bilhete))";
}

// The prefix keeps column names apart when two tickets share a row. CincoPartes("N", "Nova_")
// begins with N.Tarifa AS Nova_Tarifa, while the default prefix leaves the names as they are. NULL
// parts are passed on as NULL here, unlike in TotalPassagem.
std::string CincoPartes(const std::string& p, const std::string& prefixo = "") {
    return p + ".Tarifa AS " + prefixo + "Tarifa, " + p + ".TaxaEmb AS " + prefixo + "TaxaEmb, " + p + ".Seguro AS " +
           prefixo + "Seguro, " + p + ".Pedagio AS " + prefixo + "Pedagio, " + p + ".Balsa AS " + prefixo + "Balsa";
}

// In SQL a sum with one NULL term is NULL, so the five parts are wrapped one by one. A ticket with
// Tarifa 50, TaxaEmb 5 and the rest NULL totals 55. The same holds for a ticket absent from a LEFT
// JOIN: its total is 0, not NULL.
std::string TotalPassagem(const std::string& p) {
    return "(IFNULL(" + p + ".Tarifa, 0) + IFNULL(" + p + ".TaxaEmb, 0) + IFNULL(" + p + ".Seguro, 0) + IFNULL(" + p +
           ".Pedagio, 0) + IFNULL(" + p + ".Balsa, 0))";
}

// The items of one kind of the movement: every variant ends with the item's two values.
std::string Itens(const std::string& colunas, const std::string& juncoes, int kind, const std::string& ordem = "") {
    // The caller supplies the columns and the joins that lead from the item to its document. The
    // kind is an integer written into the text, while the movement stays a parameter, :Movimento,
    // which has to be bound before the query runs. Text in ordem goes straight after I.Id, so it
    // must start with its own comma, as in ", DI.Id".
    return "SELECT " + colunas + ", I.ValorEntrada, I.ValorSaida FROM MovimentoFinanceiroItem I "
           "JOIN MovimentoFinanceiro M ON M.Id = I.MovimentoFinanceiro_Id "
           "JOIN DocumentoFinanceiro DF ON DF.Id = I.DocumentoFinanceiro_Id " + juncoes +
           " WHERE I.MovimentoFinanceiro_Id = :Movimento AND I.DocumentoFinanceiro_Id = " + std::to_string(kind) +
           " ORDER BY I.Id" + ordem;
}

// The kind decides which table the item's document id points into, so each case brings its own
// joins and its own set of columns. A change to a column name here changes what the caller of
// ListarItensMovimentoFinanceiro receives.
std::string SqlItens(int kind) {
    // One column holds ids from several tables: a ticket for kinds 1 and 2, a refund for 3, a
    // substitution for 4, an ALP for 5, 6 and 8. It means nothing without the kind, which is why
    // Itens filters on the kind as well.
    const std::string doc = "I.DocumentoFinanceiro_Documento_Id";
    switch (kind) {
    // The complement is a LEFT JOIN, so a ticket without one is still listed, with
    // IntermediacaoValor and TaxaServicoValor as NULL. Those two values are not part of Total,
    // which adds just the ticket's five parts.
    case 1:
        return Itens(TextoPassagem("P") + " AS Passagem, P.Codigo, P.Empresa, P.Modelo, P.Serie, P.Bilhete, P.SitBilh, " +
                         CincoPartes("P") + ", C.IntermediacaoValor, C.TaxaServicoValor, " + TotalPassagem("P") + " AS Total",
                     "JOIN DaROD.MSGPA50 P ON P.Id = " + doc +
                         " LEFT JOIN DaROD.MSGPA50Complemento C ON C.MSGPA50_Id = P.Id",
                     1);
    // The status test sits in an inner join, so an item whose ticket does not have SitBilh 'C'
    // drops out of the list. The status is selected twice, and the alias SitBilh_1 keeps the two
    // result names distinct.
    case 2:
        return Itens("P.SitBilh, P.Codigo, P.Empresa, P.Modelo, P.Serie, P.SitBilh AS SitBilh_1, P.Bilhete, " +
                         CincoPartes("P") + ", " + TotalPassagem("P") + " AS Total",
                     "JOIN DaROD.MSGPA50 P ON P.Id = " + doc + " AND P.SitBilh = 'C'", 2);
    // A refund may cover several tickets, and the list has one row per refund item. The movement
    // item's ValorEntrada and ValorSaida repeat on those rows: a refund of three tickets with
    // ValorSaida 90 shows 90 three times, so adding up the rows would give 270.
    case 3: {
        const std::string comissao = "IFNULL(DI.Comissao, 0)";
        const std::string diferenca = "IFNULL(DI.DiferencaTrecho, 0)";
        // The penalty is worked out from the ticket's fare at the time of the query, and is 0 when
        // CobrarMulta is not set. It goes out as Devolucao_ValorMulta, beside the refund's stored
        // D.ValorMulta, and the two need not agree.
        const std::string multa = "IF(D.CobrarMulta, VRK.Func_DevolucaoCalculaMulta(P.Tarifa), 0)";
        // Discounts are found by the ticket's own key, not by its id: the discount's Empresa is
        // compared with the ticket's Codigo, and both sides are trimmed so padding does not break
        // the match. SUM over no rows is NULL, and the outer IFNULL turns that into 0 so it cannot
        // wipe out ValorDevolvido.
        const std::string desconto =
            "IFNULL((SELECT SUM(X.ValorDesconto) FROM DaROD.DescontoItem X WHERE X.Empresa = P.Codigo AND "
            "TRIM(X.Modelo) = TRIM(P.Modelo) AND TRIM(X.Serie) = TRIM(P.Serie) AND X.Bilhete = P.Bilhete), 0)";
        // ValorDevolvido counts the boarding tax only if DevolverTaxaEmb is set, then takes off
        // discount, commission, fare difference and penalty. With Tarifa 100, TaxaEmb 5 not
        // returned, Seguro 2, Pedagio 3, Balsa 0, discount 10, commission 5, no difference and
        // penalty 5, it is 105 - 20 = 85. Total still shows the full ticket, 110.
        return Itens("D.Numero, D.Situacao, P.Codigo, P.Modelo, P.Serie, P.Bilhete, P.SitBilh, PC.Nome, "
                     "D.ValorRestituirViaFatura, D.ValorRestituirViaAgencia, D.ValorMulta, " +
                         TextoPassagem("P") + " AS Passagem, CONCAT(IFNULL(TB.Codigo, P.TipoBilh), ' - ', "
                         "IFNULL(TB.Descricao, '')) AS TipoBilhete, " +
                         CincoPartes("P") + ", " + comissao + " AS Devolucao_ValorComissao, " + diferenca +
                         " AS Devolucao_ValorDiferencaTrecho, " + multa + " AS Devolucao_ValorMulta, "
                         "(IFNULL(P.Tarifa, 0) + IF(D.DevolverTaxaEmb, IFNULL(P.TaxaEmb, 0), 0) + IFNULL(P.Seguro, 0) + "
                         "IFNULL(P.Pedagio, 0) + IFNULL(P.Balsa, 0)) - " +
                         desconto + " - " + comissao + " - " + diferenca + " - " + multa +
                         " AS ValorDevolvido, P.Codigo AS Codigo_1, P.Empresa, P.Modelo AS Modelo_1, "
                         "P.Serie AS Serie_1, " +
                         TotalPassagem("P") + " AS Total",
                     "JOIN DevolucaoPassagem D ON D.Id = " + doc +
                         " LEFT JOIN Pessoa PC ON PC.Id = D.Pessoa_Id_Cliente "
                         "JOIN DevolucaoPassagemItem DI ON DI.DevolucaoPassagem_Id = D.Id "
                         "JOIN DaROD.MSGPA50 P ON P.Id = DI.MSGPA50_Id "
                         "LEFT JOIN TipoBilhete TB ON TB.Codigo = P.TipoBilh",
                     3, ", DI.Id");
    }
    // The link row ties the two tickets together: its principal is the replaced ticket, A, and its
    // linked one is the new ticket, N. Links with a Tipo other than 3 are left out. The prefix
    // Nova_ separates the new ticket's columns from the old one's. Isenta is 'SIM' just for a
    // non-zero exemption id; NULL and 0 both give 'NÃO'.
    case 4:
        return Itens("N.Codigo AS Nova_Codigo, N.Empresa AS Nova_Empresa, N.Modelo AS Nova_Modelo, N.Serie AS "
                     "Nova_Serie, N.Bilhete AS Nova_Bilhete, " +
                         CincoPartes("N", "Nova_") + ", A.Codigo, A.Empresa, A.Modelo, A.Serie, " +
                         TextoPassagem("A") + " AS PassagemSubstituida, " + TextoPassagem("N") +
                         " AS PassagemNova, A.Bilhete, " + CincoPartes("A") +
                         ", VS.ValorRestituirViaFatura, VS.ValorRestituirViaAgencia, "
                         "IF(IFNULL(VS.SubstituicaoIsencao_Id, 0) <> 0, 'SIM', 'NÃO') AS Isenta",
                     "JOIN VendaSubstituicao VS ON VS.Id = " + doc +
                         " JOIN PassagemVinculo PV ON PV.Id = VS.PassagemVinculo_Id AND PV.Tipo = 3 "
                         "JOIN DaROD.MSGPA50 A ON A.Id = PV.Passagem_Id_Principal "
                         "JOIN DaROD.MSGPA50 N ON N.Id = PV.Passagem_Id_Vinculada",
                     4);
    // One row per ALPPassagem of the ALP, in their own id order within the item. The extras are
    // added in a subquery, because joining them would repeat the passage row once per extra. A
    // missing destination agency leaves ' - ' as its text, since both its parts fall back to ''.
    case 5:
        return Itens("A.Numero, CONCAT(IFNULL(SD.Codigo, ''), ' - ', IFNULL(SD.Nome, '')) AS Agencia_Destino, "
                     "AP.Quantidade, AP.Tarifa, AP.TaxaEmbarque, AP.Seguro, IFNULL((SELECT SUM(X.Valor) FROM "
                     "AlpPassagemAdicional X WHERE X.ALPPassagem_Id = AP.Id), 0) AS Adicionais",
                     "JOIN ALP A ON A.Id = " + doc +
                         " LEFT JOIN Seccionamento SD ON SD.Id = A.Seccionamento_Id_AgenciaDestino "
                         "JOIN ALPPassagem AP ON AP.ALP_Id = A.Id",
                     5, ", AP.Id");
    // The document id is matched to CP.Alp_Id, so it is the id of the ALP and not that of the
    // AlpContraPartida row. An ALP with two such rows therefore gives two rows for one item.
    case 6:
        return Itens("A.Numero, A.Tipo, CP.DataRegistro, CP.HoraRegistro",
                     "JOIN AlpContraPartida CP ON CP.Alp_Id = " + doc + " JOIN ALP A ON A.Id = CP.Alp_Id", 6);
    // Two amounts stand side by side: the ticket's five parts added up, and the value stored on
    // the rebooking. Neither is included in the other here.
    case 7:
        return Itens(TextoPassagem("P") + " AS Passagem, P.NomePass, " + TotalPassagem("P") +
                         " AS Total_Passagem, R.Valor AS Total_Remarcacao",
                     "JOIN VendaRemarcacao R ON R.Id = " + doc + " JOIN DaROD.MSGPA50 P ON P.Id = R.Msgpa50_Id", 7);
    // The document is an ALP as in kind 5, but the joins go on to the tickets issued from it, one
    // row per issued ticket. The ALP columns repeat on those rows: a passage with Quantidade 2 and
    // two issued tickets appears twice, with 2 in both. The prefix ALP_ keeps its fare, tax and
    // insurance apart from the ticket's.
    case 8:
        return Itens("P.Codigo, P.Empresa, P.Modelo, P.Serie, P.Bilhete, CONCAT(IFNULL(TB.Codigo, P.TipoBilh), ' - ', "
                     "IFNULL(TB.Descricao, '')) AS TipoBilhete, " +
                         CincoPartes("P") +
                         ", AP.Quantidade, AP.Tarifa AS ALP_Tarifa, AP.TaxaEmbarque AS ALP_TaxaEmb, AP.Seguro AS "
                         "ALP_Seguro, IFNULL((SELECT SUM(X.Valor) FROM AlpPassagemAdicional X WHERE X.ALPPassagem_Id "
                         "= AP.Id), 0) AS ALP_Adicionais",
                     "JOIN ALP A ON A.Id = " + doc +
                         " LEFT JOIN Seccionamento SD ON SD.Id = A.Seccionamento_Id_AgenciaDestino "
                         "JOIN ALPPassagem AP ON AP.ALP_Id = A.Id "
                         "JOIN ALPPassagemEmitida E ON E.ALPPassagem_Id = AP.Id "
                         "JOIN DaROD.MSGPA50 P ON P.Id = E.MSGPA50_Id "
                         "LEFT JOIN TipoBilhete TB ON TB.Codigo = P.TipoBilh",
                     8, ", E.Id");
    // Card brand and network are LEFT JOINs, so a card payment without them is still listed with
    // NULL descriptions.
    case 9:
        return Itens("IF(T.TipoCartao = 0, 'Débito', 'Crédito') AS TipoCartao, R.Descricao AS Rede_Descricao, "
                     "B.Descricao AS Bandeira_Descricao, T.Descricao, T.NSU, T.CodigoAutorizacao, T.Comprovante1Via, "
                     "T.Valor",
                     "JOIN AcertoTEF T ON T.Id = " + doc +
                         " LEFT JOIN BandeiraTEF B ON B.Id = T.BandeiraTEF_Id LEFT JOIN RedeTEF R ON R.Id = "
                         "T.RedeTEF_Id",
                     9);
    // E is the ticket issued for the excess baggage and B the passenger's ticket it is tied to. B
    // is optional: without it the Vinculo_ columns are NULL and Total is 0. Total is that of B,
    // while the charge for the excess itself is E.Tarifa.
    case 10:
        return Itens("E.Codigo, E.Empresa, E.Modelo, E.Serie, E.Bilhete, E.Tarifa, B.Codigo AS Vinculo_Codigo, "
                     "B.Empresa AS Vinculo_Empresa, B.Modelo AS Vinculo_Modelo, B.Serie AS Vinculo_Serie, B.Bilhete AS "
                     "Vinculo_Bilhete, B.NomePass AS Vinculo_NomePass, " +
                         TotalPassagem("B") + " AS Total",
                     "JOIN ExcessoBagagem X ON X.Id = " + doc +
                         " JOIN DaROD.MSGPA50 E ON E.Id = X.Passagem_Id_Excesso "
                         "LEFT JOIN DaROD.MSGPA50 B ON B.Id = X.Passagem_Id_Bilhete",
                     10);
    // The empty text is the sign for an unknown kind, and ListarItensMovimentoFinanceiro tests for
    // it before it creates a query. A new kind needs a case here, or its items cannot be listed.
    default:
        return {};
    }
}

// The movement's agency and user; raises when there is no such movement.
void VerificarMovimentoDoPrincipal(platform::Connection& c, int32_t Movimento_Id) {
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    // For a session that is not bound to a principal the function ends here and the movement is
    // not read, so the exception for a missing movement is raised just for bound sessions.
    if (!SessaoVinculadaAoPrincipal()) return;
    platform::Query q(&c);
    q.SetSQL("SELECT Seccionamento_Id, Usuario_Id FROM MovimentoFinanceiro WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(Movimento_Id);
    q.Open();
    // This test has to come before the fields are read, since without a row there is no agency or
    // user to check.
    if (q.Eof()) throw platform::Exception("Movimento financeiro não encontrado: " + std::to_string(Movimento_Id));
    // Agency and user are taken from the stored movement, not from the caller, who supplies just
    // the id. The results are not used, so a refusal can stop the caller's write only as an
    // exception.
    VerificarPrincipalSeccionamento(q.FieldByName("Seccionamento_Id").AsInteger());
    VerificarPrincipalUsuario(q.FieldByName("Usuario_Id").AsInteger());
}

}  // namespace

// Parameter names are listed in the order of the C++ signature and must follow it when a signature
// changes. Methods that change data are declared with Writes and the rules they check, the others
// with Reads. The rule names also appear in the Verificado calls in this unit, so a rule changed
// in one place should be compared with the other.
void TSMMovimentoFinanceiro::Publish(platform::rpc::MethodTable<TSMMovimentoFinanceiro>& t) {
    namespace rule = platform::rpc::rule;
    t.Publish("InserirMovimentoFinanceiro", &TSMMovimentoFinanceiro::InserirMovimentoFinanceiro,
              {"MovimentoFinanceiro"})
        .Writes(rule::Owner | rule::State,
                "the movement opened is the principal's own agency's and user's; refused while that agent "
                "already has an open movement at the agency");
    t.Publish("FecharMovimentoFinanceiro", &TSMMovimentoFinanceiro::FecharMovimentoFinanceiro,
              {"iMovimentoFinanceiro_Id"})
        .Writes(rule::Owner | rule::State,
                "the movement's agency and agent are the principal's; only an open movement is closed, "
                "under its lock");
    t.Publish("GravarMovimentoFinanceiroItem", &TSMMovimentoFinanceiro::GravarMovimentoFinanceiroItem,
              {"iMovimentoFinanceiro_Id", "iDocumentoFinanceiro_Id", "iDocumentoFinanceiro_Documento_Id",
               "vValorEntrada", "vValorSaida"})
        .Writes(rule::Owner | rule::State,
                "the movement's agency and agent are the principal's; a closed movement takes no item, "
                "and the values are checked under its lock");
    t.Publish("MovimentoFinanceiroEmAberto", &TSMMovimentoFinanceiro::MovimentoFinanceiroEmAberto,
              {"iSeccionamento_Id", "iUsuario_Id"}).Reads();
    // This call takes the user first and the agency second, the reverse of
    // MovimentoFinanceiroEmAberto. Both are plain integers, so swapped values would compile and
    // simply find another movement or none.
    t.Publish("VerificarMovimentoFinanceiroAberto", &TSMMovimentoFinanceiro::VerificarMovimentoFinanceiroAberto,
              {"iUsuario_Id", "iSeccionamento_Id", "dData"}).Reads();
    t.Publish("ValidarItemMovimentoFinanceiro", &TSMMovimentoFinanceiro::ValidarItemMovimentoFinanceiro,
              {"iDocumentoFinanceiro_Id", "iDocumentoFinanceiro_Documento_Id"}).Reads();
    t.Publish("ListarMovimentoFinanceiro", &TSMMovimentoFinanceiro::ListarMovimentoFinanceiro,
              {"iSeccionamento_Id", "iUsuario_Id"}).Reads();
    t.Publish("ListarItensMovimentoFinanceiro", &TSMMovimentoFinanceiro::ListarItensMovimentoFinanceiro,
              {"iMovimentoFinanceiro_Id", "iDocumentoFinanceiro_Id"}).Reads();
}

bool TSMMovimentoFinanceiro::InserirMovimentoFinanceiro(const TMovimentoFinanceiroAbertura& m) {
    // Both checks use the values sent by the caller, because no movement exists yet to read them
    // from. They come before the connection is fetched, so a refused call starts no transaction.
    VerificarPrincipalSeccionamento(m.Seccionamento_Id);
    VerificarPrincipalUsuario(m.Usuario_Id);
    platform::Connection& conexao = *ContextoDe(*this).ConexaoMysqlGravacao();
    vendastransacao::EmTransacao(conexao, "abertura do movimento financeiro", [&](platform::Connection& c) {
        // One open movement per agent and agency: the day's items go to the newest open one,
        // so a second would split the day in two and the closing of one would leave the
        // other open. The agent's row serialises two terminals opening at once.
        platform::Query trava(&c);
        // The row stays locked until the transaction ends, which covers both the test for an open
        // movement and the insert. The lock is on the agent alone, so openings by one agent at two
        // agencies also wait for each other, though both may succeed.
        trava.SetSQL("SELECT IdUser FROM Usuarios WHERE IdUser = :Usuario_Id FOR UPDATE");
        trava.ParamByName("Usuario_Id").SetAsInteger(m.Usuario_Id);
        trava.Open();
        // This must follow the lock: read earlier, two terminals could both get 0 and both insert.
        // The last argument is left at its default, unlike in MovimentoFinanceiroEmAberto, which
        // passes false for a plain read.
        const int32_t aberto = movimentosvenda::MovimentoFinanceiroEmAberto_Id(c, m.Seccionamento_Id, m.Usuario_Id);
        platform::escritas::Verificado(platform::rpc::rule::State);  // no second open movement
        // 0 means that no movement is open; another value is the id of the open one, and it goes
        // into the message so the agent knows which to close.
        if (aberto != 0)
            throw platform::Exception("O agente já tem o movimento financeiro " + std::to_string(aberto) +
                                      " aberto nesta agência: feche-o antes de abrir outro.");
        platform::Query q(&c);
        // The opening and closing times are not set here, so their first values come from the
        // table. The other queries count a movement as open while DataHoraFechamento is NULL.
        q.SetSQL(" INSERT INTO MovimentoFinanceiro (Seccionamento_Id, Usuario_Id, Observacao) VALUES (:Seccionamento_Id, "
                 ":Usuario_Id, :Observacao) ");
        q.ParamByName("Seccionamento_Id").SetAsInteger(m.Seccionamento_Id);
        q.ParamByName("Usuario_Id").SetAsInteger(m.Usuario_Id);
        // An empty remark is stored as NULL, not as ''. Clear is given the type because a NULL
        // value does not carry one.
        if (m.Observacao.empty()) q.ParamByName("Observacao").Clear(platform::FieldType::String);
        else q.ParamByName("Observacao").SetAsString(m.Observacao);
        q.ExecSQL();
    });
    // The result is true whenever the method returns at all; a refusal or a failed insert leaves
    // it as an exception.
    return true;
}

// Ownership check, lock and update run in one transaction, so no other writer that takes the same
// lock can add an item between the test and the closing. The try also covers fetching the
// connection, so that failure gets the same prefix in its message.
bool TSMMovimentoFinanceiro::FecharMovimentoFinanceiro(int32_t iMovimentoFinanceiro_Id) {
    try {
        platform::Connection& conexao = *ContextoDe(*this).ConexaoMysqlGravacao();
        vendastransacao::EmTransacao(conexao, "fechamento do movimento financeiro", [&](platform::Connection& c) {
            // Closed once: a second closing would move the day's end and let in what came after.
            VerificarMovimentoDoPrincipal(c, iMovimentoFinanceiro_Id);
            // The update below does not test whether the movement is still open, so this call is
            // what keeps the first closing time from being overwritten. It has to stay ahead of
            // the update and in the same transaction.
            movimentosvenda::TravarMovimentoFinanceiroAberto(c, iMovimentoFinanceiro_Id);
            platform::Query q(&c);
            // The closing time is the database server's clock, so terminals with different clocks
            // do not affect it.
            q.SetSQL("UPDATE MovimentoFinanceiro SET DataHoraFechamento = CURRENT_TIMESTAMP WHERE Id = "
                     ":MovimentoFinanceiro_Id");
            q.ParamByName("MovimentoFinanceiro_Id").SetAsInteger(iMovimentoFinanceiro_Id);
            q.ExecSQL();
        });
        return true;
    } catch (const std::exception& e) {
        // No return follows, so this call must leave by an exception; if it came back, the
        // function would end without a value.
        vendastransacao::RelancarComContexto(e, "Erro ao fechar movimento financeiro: ");
    }
}

bool TSMMovimentoFinanceiro::GravarMovimentoFinanceiroItem(int32_t iMovimentoFinanceiro_Id,
                                                           int32_t iDocumentoFinanceiro_Id,
                                                           int32_t iDocumentoFinanceiro_Documento_Id,
                                                           Currency vValorEntrada, Currency vValorSaida) {
    platform::Connection& conexao = *ContextoDe(*this).ConexaoMysqlGravacao();
    // The value returned by the lambda is passed through EmTransacao to the caller, whereas
    // opening and closing ignore it and return true themselves.
    return vendastransacao::EmTransacao(conexao, "item do movimento financeiro", [&](platform::Connection& c) {
        // The ownership check comes first, so a movement of another agent or agency is refused
        // before an item is written. The writer is given no user or agency and could not tell from
        // its arguments who is asking.
        VerificarMovimentoDoPrincipal(c, iMovimentoFinanceiro_Id);
        // The writer locks the movement and refuses a closed one, a negative value or a
        // value on the side its kind does not move.
        return movimentosvenda::GravarMovimentoFinanceiro(*ContextoDe(*this).ConexaoMysqlGravacao(), iMovimentoFinanceiro_Id, iDocumentoFinanceiro_Id,
                                                          iDocumentoFinanceiro_Documento_Id, vValorEntrada,
                                                          vValorSaida);
    });
}

// Returns the id of the open movement, or 0 when there is none. Without a lock the answer may be
// out of date by the time the caller acts on it, which is why InserirMovimentoFinanceiro looks
// again under its own lock.
int32_t TSMMovimentoFinanceiro::MovimentoFinanceiroEmAberto(int32_t iSeccionamento_Id, int32_t iUsuario_Id) {
    // A plain read: taken alone, the writers' locking read queued behind (and deadlocked
    // with) every terminal writing the movement.
    return movimentosvenda::MovimentoFinanceiroEmAberto_Id(*ContextoDe(*this).ConexaoMysqlGravacao(), iSeccionamento_Id,
                                                           iUsuario_Id, false);
}

platform::Variant TSMMovimentoFinanceiro::VerificarMovimentoFinanceiroAberto(int32_t iUsuario_Id,
                                                                             int32_t iSeccionamento_Id,
                                                                             platform::TDateTime dData) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // Finds the newest movement still open that was opened on or before the given day. DATE drops
    // the time from the opening, so for 10 March a movement opened that day at 18:00 counts, even
    // if dData says 15:30. With none open the result has no rows.
    q.SetSQL("SELECT * FROM MovimentoFinanceiro   WHERE Usuario_Id = :Usuario_Id     AND Seccionamento_Id = "
             ":Seccionamento_Id     AND DATE(DataHoraAbertura) <= :DataAbertura     AND DataHoraFechamento IS NULL   "
             "ORDER BY Id DESC LIMIT 1 ");
    q.ParamByName("Usuario_Id").SetAsInteger(iUsuario_Id);
    q.ParamByName("Seccionamento_Id").SetAsInteger(iSeccionamento_Id);
    // DateOf removes the time from the argument, matching the DATE on the column, so both sides
    // compare whole days.
    q.ParamByName("DataAbertura").SetAsDate(platform::DateOf(dData));
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

platform::Variant TSMMovimentoFinanceiro::ValidarItemMovimentoFinanceiro(int32_t iDocumentoFinanceiro_Id,
                                                                         int32_t iDocumentoFinanceiro_Documento_Id) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // Lists the movements, open or closed, that already hold an item for this document. Kind and
    // id must both match, because the same number can be a ticket under one kind and an ALP under
    // another. There is one row per item, so a movement with two such items comes twice; no rows
    // means the document is in no movement.
    q.SetSQL("SELECT M.* FROM MovimentoFinanceiroItem I JOIN MovimentoFinanceiro M ON M.Id = I.MovimentoFinanceiro_Id "
             "WHERE I.DocumentoFinanceiro_Id = :Documento AND I.DocumentoFinanceiro_Documento_Id = :DocumentoId "
             "ORDER BY I.Id");
    q.ParamByName("Documento").SetAsInteger(iDocumentoFinanceiro_Id);
    q.ParamByName("DocumentoId").SetAsInteger(iDocumentoFinanceiro_Documento_Id);
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

// Sale totals repeat on the ticket rows of a movement, while ALP and substitution totals belong to
// their own document, so the outer query takes MAX of the first and SUM of the others. Three
// tickets with a cash total of 200 on their rows give 200, where SUM would give 600; two ALPs of
// 80 and 120 give 200. The columns of other kinds are 0 and do not disturb the sum.
platform::Variant TSMMovimentoFinanceiro::ListarMovimentoFinanceiro(int32_t iSeccionamento_Id, int32_t iUsuario_Id) {
    try {
        // Sale cash and sale cards are gathered differently. Cash adds the agent's confirmed,
        // uncancelled sales at the agency from the opening day on, whether or not their tickets
        // are items. Cards start from the ticket items of the open movements, in subquery S. S has
        // no GROUP BY, so it yields exactly one row, even with no sales, and the CROSS JOIN
        // neither repeats nor drops items.
        auto q = ContextoDe(*this).CriarADQueryLeitura();
        // Inner rows: one per distinct item of the agent's open movements, with the cash and
        // card totals of its kind's document; then one row per kind.
        q->SetSQL(
            "SELECT MAX(X.MovimentoFinanceiro_Id) AS MovimentoFinanceiro_Id, MIN(X.DataHoraAbertura) AS "
            "DataHoraAbertura, MAX(X.DataHoraFechamento) AS DataHoraFechamento, X.DocumentoFinanceiro_Id, "
            "MAX(X.DocumentoFinanceiro_Descricao) AS DocumentoFinanceiro_Descricao, "
            "MAX(X.DocumentoFinanceiro_Documento_Id) AS DocumentoFinanceiro_Documento_Id, COUNT(*) AS Qtd, "
            "SUM(IFNULL(X.ValorEntrada, 0)) AS ValorEntrada, SUM(IFNULL(X.ValorSaida, 0)) AS ValorSaida, "
            "MAX(X.VendaTotalDinheiro) AS VendaTotalDinheiro, MAX(X.ALPTotalDinheiro) AS ALPTotalDinheiro, "
            "MAX(X.SubstituicaoTotalDinheiro) AS SubstituicaoTotalDinheiro, "
            "MAX(X.VendaTotalDinheiro) + SUM(X.ALPTotalDinheiro) + SUM(X.SubstituicaoTotalDinheiro) AS TotalDinheiro, "
            "MAX(X.VendaTotalCartaoDebito) + SUM(X.ALPTotalCartaoDebito + X.SubstituicaoTotalCartaoDebito) AS "
            "TotalCartaoDebito, "
            "MAX(X.VendaTotalCartaoCredito) + SUM(X.ALPTotalCartaoCredito + X.SubstituicaoTotalCartaoCredito) AS "
            "TotalCartaoCredito "
            "FROM (SELECT DISTINCT VRK.Func_Venda_Id(I.DocumentoFinanceiro_Documento_Id) AS Venda_Id, "
            "M.Id AS MovimentoFinanceiro_Id, M.DataHoraAbertura, M.DataHoraFechamento, I.DocumentoFinanceiro_Id, "
            "I.DocumentoFinanceiro_Documento_Id, DF.Descricao AS DocumentoFinanceiro_Descricao, I.ValorEntrada, "
            "I.ValorSaida, "
            "IF(I.DocumentoFinanceiro_Id = 4, VRK.Func_VendaValor_Dinheiro(VS.Venda_Id), 0) AS "
            "SubstituicaoTotalDinheiro, "
            "IF(I.DocumentoFinanceiro_Id = 4, VRK.Func_VendaValor_CartaoDebito(VS.Venda_Id), 0) AS "
            "SubstituicaoTotalCartaoDebito, "
            "IF(I.DocumentoFinanceiro_Id = 4, VRK.Func_VendaValor_CartaoCredito(VS.Venda_Id), 0) AS "
            "SubstituicaoTotalCartaoCredito, "
            "IF(I.DocumentoFinanceiro_Id = 5, VRK.Func_ALPValor_Dinheiro(I.DocumentoFinanceiro_Documento_Id), 0) AS "
            "ALPTotalDinheiro, "
            "IF(I.DocumentoFinanceiro_Id = 5, VRK.Func_ALPValor_CartaoDebito(I.DocumentoFinanceiro_Documento_Id), 0) "
            "AS ALPTotalCartaoDebito, "
            "IF(I.DocumentoFinanceiro_Id = 5, VRK.Func_ALPValor_CartaoCredito(I.DocumentoFinanceiro_Documento_Id), 0) "
            "AS ALPTotalCartaoCredito, "
            "IF(I.DocumentoFinanceiro_Id = 1, (SELECT IFNULL(SUM(PA.Valor), 0) FROM Venda V "
            "  JOIN VendaPlanoAcerto VPA ON VPA.Venda_Id = V.Id JOIN PlanoAcerto PA ON PA.Id = VPA.PlanoAcerto_Id "
            "  WHERE V.Seccionamento_Id = M.Seccionamento_Id AND V.Usuarios_Id = M.Usuario_Id AND V.Confirmada = 1 "
            "  AND PA.PlanoPagto_Id = 10 AND V.DataOperacao >= DATE(M.DataHoraAbertura) "
            "  AND NOT EXISTS (SELECT 1 FROM VendaCancelamento VC WHERE VC.Venda_Id = V.Id)), 0) AS "
            "VendaTotalDinheiro, "
            "IF(I.DocumentoFinanceiro_Id = 1, S.CartaoDebito, 0) AS VendaTotalCartaoDebito, "
            "IF(I.DocumentoFinanceiro_Id = 1, S.CartaoCredito, 0) AS VendaTotalCartaoCredito "
            "FROM MovimentoFinanceiro M JOIN MovimentoFinanceiroItem I ON I.MovimentoFinanceiro_Id = M.Id "
            "JOIN DocumentoFinanceiro DF ON DF.Id = I.DocumentoFinanceiro_Id "
            "LEFT JOIN VendaSubstituicao VS ON I.DocumentoFinanceiro_Id = 4 AND VS.Id = "
            "I.DocumentoFinanceiro_Documento_Id "
            // The card totals of the movements' ticket sales, each sale once however many of
            // its tickets are items (the same total on every ticket row, as the cash total),
            // whichever form the ticket was sold on (BP-e, printed form, fiscal printer).
            "CROSS JOIN (SELECT IFNULL(SUM(VRK.Func_VendaValor_CartaoDebito(V.Venda_Id)), 0) AS CartaoDebito, "
            "  IFNULL(SUM(VRK.Func_VendaValor_CartaoCredito(V.Venda_Id)), 0) AS CartaoCredito "
            "  FROM (SELECT DISTINCT COALESCE((SELECT B.Venda_Id FROM VendaItemBPe B WHERE B.MSGPA50_Id = "
            "    I2.DocumentoFinanceiro_Documento_Id ORDER BY B.Id LIMIT 1), (SELECT B.Venda_Id FROM VendaItem B "
            "    WHERE B.MSGPA50_Id = I2.DocumentoFinanceiro_Documento_Id ORDER BY B.Id LIMIT 1), (SELECT B.Venda_Id "
            "    FROM VendaItemECF B WHERE B.MSGPA50_Id = I2.DocumentoFinanceiro_Documento_Id ORDER BY B.Id LIMIT 1)) "
            "    AS Venda_Id "
            "    FROM MovimentoFinanceiro M2 JOIN MovimentoFinanceiroItem I2 ON I2.MovimentoFinanceiro_Id = M2.Id "
            "    WHERE M2.Seccionamento_Id = :Seccionamento_Id AND M2.Usuario_Id = :Usuario_Id "
            "    AND M2.DataHoraFechamento IS NULL AND I2.DocumentoFinanceiro_Id = 1 AND EXISTS (SELECT 1 FROM "
            "    DaROD.MSGPA50 P2 WHERE P2.Id = I2.DocumentoFinanceiro_Documento_Id AND P2.SitBilh IN ('N', 'C', 'D'))) V "
            "  WHERE V.Venda_Id IS NOT NULL) S "
            "WHERE M.Seccionamento_Id = :Seccionamento_Id AND M.Usuario_Id = :Usuario_Id AND M.DataHoraFechamento IS "
            "NULL AND (I.DocumentoFinanceiro_Id <> 1 OR EXISTS (SELECT 1 FROM DaROD.MSGPA50 P WHERE P.Id = "
            "I.DocumentoFinanceiro_Documento_Id AND P.SitBilh IN ('N', 'C', 'D')))) X "
            "GROUP BY X.DocumentoFinanceiro_Id ORDER BY X.DocumentoFinanceiro_Id");
        // Both names occur twice in the SQL, in subquery S and in the outer WHERE, and one
        // assignment serves both places. Renaming one in the text would separate the card totals
        // from the items they belong to.
        q->ParamByName("Seccionamento_Id").SetAsInteger(iSeccionamento_Id);
        q->ParamByName("Usuario_Id").SetAsInteger(iUsuario_Id);
        return ContextoDe(*this).ResultOleVariantQuery(*q);
    } catch (const std::exception& e) {
        // The prefix is put before the original message and the error is raised anew as a
        // platform::Exception, so the type of the first exception is not kept.
        throw platform::Exception("Erro ao listar movimento financeiro: " + platform::MessageOf(e));
    }
}

platform::Variant TSMMovimentoFinanceiro::ListarItensMovimentoFinanceiro(int32_t iMovimentoFinanceiro_Id,
                                                                         int32_t iDocumentoFinanceiro_Id) {
    // The columns of the result depend on the kind, so the caller has to read them according to
    // the kind it asked for.
    const std::string sql = SqlItens(iDocumentoFinanceiro_Id);
    // An unknown kind gives a Null variant, which differs from a known kind without items: there
    // the query runs and returns no rows.
    if (sql.empty()) return Variant::Null();
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(sql);
    // The movement is the one value left to bind, since SqlItens has already written the kind into
    // the text.
    q->ParamByName("Movimento").SetAsInteger(iMovimentoFinanceiro_Id);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}
