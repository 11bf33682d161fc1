// uAlpEmailModelos: the HTML bodies of the ALP customer e-mails. "<#Nome>" marks where a
// value goes (letters in any case); uSMAlpEmail.cpp fills them, escaping every value taken
// from the database.
#pragma once

#include <string>

namespace alpemail {

// What both messages show: the buyer, the collector and the agency, then the opening of
// the item table (each message adds its own columns); and the two notices.
inline const std::string kPessoas =
    "<h3>Cliente pagador</h3>"
    "<p>Nome: <#ClientePagador_Nome><br>CPF/CNPJ: <#ClientePagador_CPFCNPJ><br>"
    "Telefone: <#ClientePagador_Telefone></p>"
    "<h3>Responsável pela retirada</h3>"
    "<p>Nome: <#ResponsavelRetirada_Nome><br>CPF/CNPJ: <#ResponsavelRetirada_CPFCNPJ><br>"
    "Telefone: <#ResponsavelRetirada_Telefone></p>"
    "<p>Agência de retirada: <#AgenciaDestinoAlp_Nome></p>"
    "<table width=\"100%\" cellpadding=\"4\" cellspacing=\"0\" border=\"1\" style=\"border-collapse: collapse;\">";
// Fixed text with no markers, so nothing in it needs filling. Both bodies append it straight after
// "</table>", which closes the table that kPessoas leaves open.
inline const std::string kAvisos =
    "<p><b>Atenção:</b> o código deste voucher não é a passagem. Troque-o pela passagem no guichê da agência "
    "até 40 minutos antes da saída do ônibus.</p>"
    "<p>Os horários de saída são os de um veículo em trânsito e podem sofrer atraso.</p>";

// ---- Phone-sale summary ----

inline constexpr const char* kTelevendaPagina =
    "<!DOCTYPE html><html lang=\"pt-BR\"><head><meta charset=\"UTF-8\"><title>Compra via televenda</title></head>"
    "<body style=\"font-family: Arial, sans-serif; color: #333333; background-color: #f4f4f4; margin: 0;\">"
    "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\">"
    "<table width=\"640\" cellpadding=\"16\" cellspacing=\"0\" style=\"background-color: #ffffff;\"><tr><td>"
    "<#HTML_Televenda_EstruturaDados>"
    "</td></tr></table></td></tr></table></body></html>";

// Joined at start-up from kPessoas and kAvisos, so it must stay below them: inline variables are
// initialised in the order they are defined. The item marker stands between the heading row and
// "</table>", so what replaces it has to be whole "<tr>" rows, one filled kTelevendaItem per seat
// sold.
inline const std::string kTelevendaDados =
    "<h2>Compra via televenda nº <#VOUCHER_Numero></h2>"
    + kPessoas +
    "<tr><th>Origem</th><th>Destino</th><th>Previsão de saída</th><th>Passageiro</th><th>Poltrona</th>"
    "<th>Valor</th></tr><#SHTML_TelevendaEstruturaItens></table>"
    + kAvisos +
    "<h3>Comprovante do cartão</h3><p style=\"font-family: monospace;\"><#Comprovante_TEF></p>";

// Six cells in the order of the heading row in kTelevendaDados; a column added or moved in one
// must be added or moved in the other. "R$ " is fixed here, so the value supplies the amount
// alone.
inline constexpr const char* kTelevendaItem =
    "<tr><td><#AgenciaOrigem_Nome></td><td><#AgenciaDestino_Nome></td><td><#Viagem_DataHora></td>"
    "<td><#Passageiro_Nome></td><td><#Poltrona></td><td>R$ <#Valor></td></tr>";

// ---- Payment link ----

inline constexpr const char* kLinkPagina =
    "<!DOCTYPE html><html lang=\"pt-BR\"><head><meta charset=\"UTF-8\"><title>Conclua sua compra</title></head>"
    "<body style=\"font-family: Arial, sans-serif; color: #333333; background-color: #f4f4f4; margin: 0;\">"
    "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\">"
    "<table width=\"640\" cellpadding=\"16\" cellspacing=\"0\" style=\"background-color: #ffffff;\">"
    "<tr><td><#HTML_LinkDePagamento_EstruturaDados_Header></td></tr>"
    "<tr><td><#HTML_LinkDePagamento_EstruturaDados_Body></td></tr>"
    "<tr><td><#HTML_LinkDePagamento_EstruturaDados_Footer></td></tr>"
    "</table></td></tr></table></body></html>";

// Fills the first of the three rows of kLinkPagina. The image address "cid:logotipo" points inside
// the message itself: the logo shows if the e-mail carries an inline part whose Content-ID is
// "logotipo".
inline constexpr const char* kLinkCabecalho =
    "<p style=\"font-size: 12px; color: #777777;\"><#TipoAlp> | Agência Digital</p>"
    "<p><img src=\"cid:logotipo\" alt=\"Logotipo\" height=\"48\"></p>"
    "<p style=\"font-style: italic;\">Viajar bem é viajar com a gente.</p>";

// The payment address appears twice, in the button's href and as plain text to copy, so the
// filling has to replace each occurrence. Inside the href a raw double quote would end the
// attribute. The heading row has seven columns, one more than the phone-sale table (Quantidade,
// before Poltrona), and goes with kLinkItem.
inline const std::string kLinkCorpo =
    "<h2>Olá, <#ClientePagador_PrimeiroNome>!</h2>"
    "<p>Falta pouco para você concluir sua compra. Pague pelo link abaixo:</p>"
    "<p><a href=\"<#Pagamento_LinkCurto>\" style=\"background-color: #0a7d3b; color: #ffffff; padding: 10px 24px; "
    "text-decoration: none;\">Pagar agora</a></p>"
    "<p>Se o botão não abrir, copie o endereço: <#Pagamento_LinkCurto></p>"
    + kPessoas +
    "<tr><th>Origem</th><th>Destino</th><th>Previsão de saída</th><th>Passageiro</th><th>Quantidade</th>"
    "<th>Poltrona</th><th>Valor</th></tr><#SHTML_LinkDePagamento_EstruturaItens></table>"
    + kAvisos +
    "<p>Atendimento ao cliente: 0800 000 0000<br>Televenda: 0800 000 0001</p>";

// Fills the last row of kLinkPagina and has no markers.
inline constexpr const char* kLinkRodape =
    "<p style=\"font-size: 12px; color: #777777;\">Baixe o nosso aplicativo e compre suas passagens onde estiver.</p>";

// Seven cells in the order of the heading row in kLinkCorpo. It can't be swapped with
// kTelevendaItem, which lacks Quantidade: the seat and the value would land one column too far
// left.
inline constexpr const char* kLinkItem =
    "<tr><td><#AgenciaOrigem_Nome></td><td><#AgenciaDestino_Nome></td><td><#Viagem_DataHora></td>"
    "<td><#Passageiro_Nome></td><td><#Quantidade></td><td><#Poltrona></td><td>R$ <#Valor></td></tr>";

}  // namespace alpemail
