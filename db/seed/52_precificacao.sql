-- Demo data of the pricing module on line 4000 of the demo day (trip 4001, layout 4001):
-- seats 1 and 2 are panoramic spaces and seat 9 a comfort space; the outside service
-- prices 0001 -> 0045, the own rule of 0001 -> 0120 (51_tarifa) gives seat 12 ten per cent
-- off, and any other stretch takes the discount rules. A promotional action of 15.00 off
-- that waives the boarding tax. Ids from 5201.

INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES
  ('HabilitaLogErrorFormatacao', '0'),
  ('PedagioAdicionalIntegrado', 'N'),
  ('MelhorIdadeDescontoPercentual', '40'),
  ('PrecificacaoZozidIdozURL', 'https://precificacao.exemplo.com.br/');

INSERT IGNORE INTO VRK.PrecificacaoPoltronaEspaco (Id, MapaPoltrona_Id, Viagem_Id, Poltrona, Tipo) VALUES
  (5201, 4001, NULL, 1, 'Espaço panorâmico'), (5202, 4001, NULL, 2, 'Espaço panorâmico'),
  (5203, 4001, NULL, 9, 'Espaço confort');

INSERT IGNORE INTO VRK.PrecificacaoZozididoz (Id, Linha_Id, Origem_Id, Destino_Id) VALUES (5201, 4001, 1, 2202);

INSERT IGNORE INTO VRK.PrecificacaoPoltrona (Id, Precificacao_Id, Poltrona, Percentagem) VALUES (5201, 5101, 12, -10);
UPDATE VRK.PrecificacaoRegra SET PrecificacaoPorPoltrona = 1, MemoriaCalculo = 'Base 30,00; Ótimo +15,00'
 WHERE Id = 5101 AND MemoriaCalculo IS NULL;

INSERT IGNORE INTO VRK.TipoBilhete (Codigo, Descricao) VALUES ('52', 'Ação promocional');
INSERT IGNORE INTO VRK.VendaBilhete (Id, TipoBilhete_Codigo, Confirmado, PermitirDescontoFaixaEtaria,
  PermitirAplicarDesconto, DescontoTipo, DescontoValor, IncluirTaxaEmbarque, BilheteMensagem) VALUES
  (5201, '52', 1, 0, 1, 1, 15.00, 1, 'Promoção de inverno');
