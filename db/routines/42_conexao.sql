-- Stand-ins of the company routines the connection itineraries, the schedule checks and
-- the schedule lists call. Each keeps the contract the server relies on (arguments in
-- order, result columns, answers of procedures read through SELECT left in a TEMPORARY
-- table named like the procedure) with the least logic that makes the callers' paths
-- real; the company's own routines replace them in production.

DELIMITER //

-- Kilometres of a trip from its start up to a stop (in the direction of its schedule);
-- NULL when the stop is not on the trip's line.
CREATE OR REPLACE FUNCTION VRK.Func_ViagemKmTotal_Seccionamento(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS DOUBLE
READS SQL DATA
BEGIN
  RETURN (SELECT MIN(k.KmPercurso)
            FROM VRK.Viagem v
            JOIN VRK.Horario h ON h.Id = v.Horario_Id
            JOIN VRK.ItinerarioLinhaRota ilr ON ilr.Linha_Id = h.Linha_Id
            JOIN VRK.LinhaKmTempo k ON k.ItinerarioLinhaRota_Id = ilr.Id
             AND k.Sentido = IF(h.Sentido = 'Ida', '1', '2')
            JOIN VRK.ComplementoRota c ON c.Id = k.ComplementoRota_Id AND c.Seccionamento_Id = pSeccionamento_Id
           WHERE v.Id = pViagem_Id);
END //

-- Category code of one seat of a trip: the vehicle type of the block of the trip's
-- layout (else the schedule's) that holds the seat; the trip's own vehicle type when the
-- layout has no block for it; NULL for an unknown trip.
CREATE OR REPLACE FUNCTION VRK.Func_ViagemMapaPoltrona_CategoriaDaPoltrona(pViagem_Id INT, pPoltrona INT)
RETURNS VARCHAR(2)
READS SQL DATA
BEGIN
  DECLARE vMapa INT DEFAULT NULL;
  DECLARE vTipo INT DEFAULT NULL;
  DECLARE vCategoria VARCHAR(2) DEFAULT NULL;
  SELECT IFNULL(v.MapaPoltrona_Id, h.MapaPoltrona_Id), IFNULL(v.TipoVeiculo_Id, h.TipoVeiculo_Id)
    INTO vMapa, vTipo
    FROM VRK.Viagem v LEFT JOIN VRK.Horario h ON h.Id = v.Horario_Id
   WHERE v.Id = pViagem_Id;
  SELECT tv.CategoriaSAT INTO vCategoria
    FROM VRK.MapaPoltronaTipoVeiculo m JOIN VRK.TipoVeiculo tv ON tv.Id = m.TipoVeiculo_Id
   WHERE m.MapaPoltrona_Id = vMapa AND m.PoltronaInicial <= pPoltrona
   ORDER BY m.PoltronaInicial DESC, m.Id DESC LIMIT 1;
  IF vCategoria IS NULL THEN
    SELECT CategoriaSAT INTO vCategoria FROM VRK.TipoVeiculo WHERE Id = vTipo;
  END IF;
  RETURN vCategoria;
END //

-- The legs of a connection from an origin to a destination, one row per leg in the
-- order of the legs, when the connection runs between those two stops. Times: minutes
-- of travel = kilometres, as the schedule search's stand-in counts them; revenue: the
-- fares of the valid seated tickets of the leg's departure.
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsHorariosConexoesViagens_DS(
  IN pConexao_Id INT, IN pOrigem_Id INT, IN pDestino_Id INT)
BEGIN
  SELECT x.*, IF(x.Viagem_KmPercursoTotal > 0, ROUND(x.Viagem_ReceitaTotal / x.Viagem_KmPercursoTotal, 4), 0)
           AS Viagem_ReceitaPorKm
  FROM (
  SELECT t.Id AS Trecho_Id, h.Id AS Horario_Id, IFNULL(t.Viagem_Id, 0) AS Viagem_Id, c.Id AS Conexao_Id,
         c.Descricao AS Conexao_Descricao, v.DataSaida AS Viagem_DataSaida, v.HoraSaida AS Viagem_HoraSaida,
         TIMESTAMP(v.DataSaida, v.HoraSaida) AS Viagem_DataHoraSaidaRef,
         TIMESTAMP(v.DataSaida, v.HoraSaida)
           + INTERVAL ROUND(IFNULL(VRK.Func_ViagemKmTotal_Seccionamento(v.Id, t.Seccionamento_Id_Inicial), 0)) MINUTE
           AS Origem_DataHoraSaida,
         TIMESTAMP(v.DataSaida, v.HoraSaida)
           + INTERVAL ROUND(IFNULL(VRK.Func_ViagemKmTotal_Seccionamento(v.Id, t.Seccionamento_Id_Final), 0)) MINUTE
           AS Destino_DataHoraSaida,
         v.Tipo AS Viagem_Tipo,
         CAST(ROUND(IFNULL(VRK.Func_ViagemKmTotal_Seccionamento(v.Id, t.Seccionamento_Id_Final), 0)
                    - IFNULL(VRK.Func_ViagemKmTotal_Seccionamento(v.Id, t.Seccionamento_Id_Inicial), 0)) AS SIGNED)
           AS Viagem_Tempo,
         l.Id AS Linha_Id, l.Codigo AS Linha_Codigo,
         IF(h.Sentido = 'Ida', CONCAT(so.Nome, ' x ', sd.Nome), CONCAT(sd.Nome, ' x ', so.Nome)) AS Linha_Descricao,
         CAST(NULL AS CHAR(15)) AS Linha_Prefixo, h.Sentido AS Horario_Sentido,
         pe.Codigo AS Empresa_Codigo, pe.Nome AS Empresa_Nome,
         tv.Id AS TipoVeiculo_Id, tv.CategoriaSAT AS TipoVeiculo_Categoria,
         tv.Descricao_Reduzida AS TipoVeiculo_Categoria_DescricaoReduzida,
         VRK.Func_ViagemMapaPoltrona_Categoria(IFNULL(v.MapaPoltrona_Id, h.MapaPoltrona_Id)) AS CategoriaSAT_Lista,
         VRK.Func_ViagemMapaPoltrona_Categoria_DescricaoReduzida(IFNULL(v.MapaPoltrona_Id, h.MapaPoltrona_Id))
           AS Categoria_DescricaoReduzida_Lista,
         (SELECT GROUP_CONCAT(mi.Numero ORDER BY mi.Numero SEPARATOR ',') FROM VRK.MapaPoltronaItem mi
           WHERE mi.MapaPoltrona_Id = IFNULL(v.MapaPoltrona_Id, h.MapaPoltrona_Id)) AS Poltronas,
         si.Codigo AS Origem_Codigo, sf.Codigo AS Destino_Codigo,
         IFNULL((SELECT SUM(p.Tarifa) FROM DaROD.MSGPA50 p
                              WHERE p.CodLin = l.Codigo AND p.Sentido = IF(h.Sentido = 'Ida', '1', '2')
                                AND p.Saida = v.DataSaida AND p.HorInic = v.HoraSaida
                                AND p.Poltrona IS NOT NULL AND p.SitBilh = 'N'), 0) AS Viagem_ReceitaTotal,
         IFNULL(VRK.Func_ViagemKmTotal(v.Id), 0) AS Viagem_KmPercursoTotal
    FROM VRK.HorarioConexao c
    JOIN VRK.HorarioConexaoTrecho t ON t.HorarioConexao_Id = c.Id
    JOIN VRK.Horario h ON h.Id = t.Horario_Id
    JOIN VRK.Linha l ON l.Id = h.Linha_Id
    LEFT JOIN VRK.Viagem v ON v.Id = t.Viagem_Id
    LEFT JOIN VRK.Seccionamento so ON so.Id = l.SeccionamentoOrigem_Id
    LEFT JOIN VRK.Seccionamento sd ON sd.Id = l.SeccionamentoDestino_Id
    LEFT JOIN VRK.PessoaEmpresa pe ON pe.Pessoa_Id = l.Pessoa_Id
    LEFT JOIN VRK.TipoVeiculo tv ON tv.Id = IFNULL(v.TipoVeiculo_Id, h.TipoVeiculo_Id)
    JOIN VRK.Seccionamento si ON si.Id = t.Seccionamento_Id_Inicial
    JOIN VRK.Seccionamento sf ON sf.Id = t.Seccionamento_Id_Final
   WHERE c.Id = pConexao_Id AND c.Seccionamento_Id_Origem = pOrigem_Id
     AND c.Seccionamento_Id_Destino = pDestino_Id) AS x
   ORDER BY x.Trecho_Id;
END //

-- Discount percentages of the payment forms for a sale date and agency, left in the
-- temporary table Proc_ConsFormaPagamento (Forma, Valor): the agency's own row of a form
-- wins over the one for every agency.
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsFormaPagamento(
  IN pDataVenda DATE, IN pSeccionamento_Id INT, IN pSistema VARCHAR(30), IN pOperacao VARCHAR(30))
BEGIN
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsFormaPagamento;
  CREATE TEMPORARY TABLE Proc_ConsFormaPagamento (
    Forma VARCHAR(30) NOT NULL,
    Valor DECIMAL(15,2) NOT NULL DEFAULT 0
  );
  INSERT INTO Proc_ConsFormaPagamento (Forma, Valor)
  SELECT f.Forma, f.Valor
    FROM VRK.FormaPagamentoDesconto f
   WHERE f.Id = (SELECT f2.Id FROM VRK.FormaPagamentoDesconto f2
                  WHERE f2.Forma = f.Forma AND f2.DataInicial <= pDataVenda
                    AND (f2.DataFinal IS NULL OR f2.DataFinal >= pDataVenda)
                    AND (f2.Seccionamento_Id IS NULL OR f2.Seccionamento_Id = pSeccionamento_Id)
                  ORDER BY f2.Seccionamento_Id IS NULL, f2.Id DESC LIMIT 1);
END //

DELIMITER ;
